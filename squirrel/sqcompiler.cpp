// sqcompiler.cpp - the single-pass parser from tokens to slot-addressed byte code.
#include "sqcompiler.h"

#include <memory>

#include "sqfuncstate.h"

namespace {

// Parses by recursive descent straight into byte code through SQFuncEmitter; ExpDesc values
// describe where a value lives (local, field, constant or temp) until an instruction needs it in a
// slot.
class Compiler : SQFuncEmitter {
 public:
  Compiler(SQVM* vm, SQLEXREADFUNC rg, SQUserPointer up, const char* src, bool debug)
      : SQFuncEmitter(vm, rg, up, src, debug) {}

  // Reports the lexer's current position; sq_compilesource uses it to place errors.
  void GetPos(SQInteger& line, SQInteger& col) const {
    line = _lex._currentline;
    col = _lex._currentcolumn;
  }
  SQObjectPtr Compile() {
    FuncState fs;
    // The top-level function is named "main" and has one parameter, 'this' in slot 0.
    OpenFunction(fs, SQObjectPtr(_ss->Str("main")));
    DeclareLocal(_ss->Str("this"));
    fs.p->_nparams = 1;
    Lex();
    while (_token != TK_EOB) {
      Statement();
      // A statement ending in '}' needs no separator; any other needs a ';' or a line break before
      // the next token.
      if (_lex._prevtoken != '}') OptionalSemicolon();
    }
    // After the last statement the function gets an end-line hook and an implicit return of null.
    EmitEndLineHook(_lex._currentline);
    EmitReturnNull();
    CloseFunction();
    return fs.protoobj;
  }

 private:
  // ---- tokens ----
  void Lex() {
    _token = _lex.Lex();
  }
  void ErrorExpected(SQInteger tok) {
    // Tokens above 255 are multi-character tokens named by the lexer; smaller ones are printed as
    // the character itself.
    if (tok > 255) {
      const char* n = SQLexer::TokenName(tok);
      Error(std::string("expected '") + (n ? n : "?") + "'");
    }
    Error(std::string("expected '") + (char)tok + "'");
  }
  void Expect(SQInteger tok) {
    if (_token != tok) {
      // "constructor" is accepted where an identifier is expected.
      if (tok == TK_IDENTIFIER && _token == TK_CONSTRUCTOR) {
        // "constructor" may name a variable.
      } else {
        ErrorExpected(tok);
      }
    }
    Lex();
  }
  SQObjectPtr ExpectId() {
    if (_token != TK_IDENTIFIER && _token != TK_CONSTRUCTOR) ErrorExpected(TK_IDENTIFIER);
    SQObjectPtr s(_ss->Str(_token == TK_CONSTRUCTOR ? "constructor" : _lex._svalue.c_str(),
                           _token == TK_CONSTRUCTOR ? -1 : (SQInteger)_lex._svalue.size()));
    Lex();
    return s;
  }
  bool IsEndOfStatement() {
    // A token that starts a new line ends the statement, as do the end of the source, '}' and ';',
    // which are left for the caller to consume.
    return _lex._prevtoken == '\n' || _token == TK_EOB || _token == '}' || _token == ';';
  }
  void OptionalSemicolon() {
    if (_token == ';') {
      Lex();
      return;
    }
    if (!IsEndOfStatement()) Error("end of statement expected (; or lf)");
  }

  // ---- statements ----
  void Statements() {
    // Also stops at case and default, so switch bodies reuse this loop.
    while (_token != '}' && _token != TK_DEFAULT && _token != TK_CASE) {
      // At the end of the source the next statement finds no expression.
      Statement();
      if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
    }
  }
  // Every instruction of a statement reports the line the statement starts on
  // (errors in a multi-line expression name its first line, as the reference does).
  void Statement() {
    DepthGuard guard(this);
    FuncState& fs = *_fs;
    fs.stmtline = _lex._currentline;
    // Recorded even when the statement emits nothing: code placed after it
    // (a for loop's step) then reports its line.
    if (fs.lastline != fs.stmtline) {
      // A line record is added only when the line changes, so one record covers consecutive
      // statements on the same line.
      fs.p->_lineinfos.push_back({Pc(), fs.stmtline});
      fs.lastline = fs.stmtline;
    }
    EmitLineHook();
    switch (_token) {
      case ';': Lex(); break;
      case TK_IF: IfStatement(); break;
      case TK_WHILE: WhileStatement(); break;
      case TK_DO: DoWhileStatement(); break;
      case TK_FOR: ForStatement(); break;
      case TK_FOREACH: ForEachStatement(); break;
      case TK_SWITCH: SwitchStatement(); break;
      case TK_LOCAL: LocalDeclStatement(); break;
      case TK_RETURN:
      case TK_YIELD: ReturnStatement(); break;
      case TK_BREAK: BreakContinue(true); break;
      case TK_CONTINUE: BreakContinue(false); break;
      case TK_FUNCTION: FunctionStatement(); break;
      case TK_CLASS: ClassStatement(); break;
      case TK_ENUM: EnumStatement(); break;
      case TK_CONST: ConstStatement(); break;
      case '{': {
        int n = Nlocals();
        Lex();
        Statements();
        Expect('}');
        CloseLocals(n);
        break;
      }
      case TK_TRY: TryCatchStatement(); break;
      case TK_THROW: {
        Lex();
        ExpDesc e = CommaExpr();
        int r = ToAnyReg(e);
        Emit(OP_THROW, r);
        FreeExp(e);
        break;
      }
      default: {
        ExpDesc e = CommaExpr();
        Discharge(e);  // a lone read still runs: it may fail or call _get
        DropUnusedOldValue(e);
        FreeExp(e);
        break;
      }
    }
    // Releases every temp the statement used: only locals stay allocated between statements.
    _fs->freereg = Nlocals();
  }
  void BreakContinue(bool isbreak) {
    // Break leaves the innermost entry (a switch counts); continue skips entries that refuse it,
    // so a continue inside a switch reaches the enclosing loop.
    if (_fs->loops.empty()) Error(isbreak ? "'break' has to be in a loop block" : "'continue' has to be in a loop block");
    LoopInfo* li = nullptr;
    if (isbreak) {
      li = _fs->loops.back();
    } else {
      for (int i = (int)_fs->loops.size() - 1; i >= 0; i--)
        if (_fs->loops[i]->acceptscontinue) {
          li = _fs->loops[i];
          break;
        }
      if (!li) Error("'continue' has to be in a loop block");
    }
    // Try blocks opened inside the loop are popped before jumping out. Example: a break inside two
    // nested try blocks gives POPTRAP 0, 2.
    if (_fs->ntraps > li->ntraps) Emit(OP_POPTRAP, 0, _fs->ntraps - li->ntraps);
    int j = EmitJump(OP_JMP);
    (isbreak ? li->breaks : li->continues).push_back(j);
    Lex();
  }
  ExpDesc ParenCond() {
    Expect('(');
    ExpDesc e = CommaExpr();
    Expect(')');
    return e;
  }
  // Emits a jump taken when e is false; returns its pc.
  int CondJumpFalse(ExpDesc& e) {
    if (e.k == ExpDesc::TEMP && e.iscmp && !_fs->p->_code.empty()) {
      SQInstruction& last = _fs->p->_code.back();
      // The last instruction computed this comparison into e's slot; it becomes OP_JCMP, keeping
      // the comparison kind in the upper four bits of f and the constant flags in the lower ones.
      if (last.op >= OP_EQ && last.op <= OP_GE && last.a == e.slot) {
        last.f = (uint8_t)(last.f | ((last.op - OP_EQ) << 4));
        last.op = OP_JCMP;
        // The comparison's slot is no longer needed; the plain jump emitted right after the fused
        // instruction is the pc the caller patches.
        FreeExp(e);
        return EmitJump(OP_JMP);
      }
    }
    int r = ToAnyReg(e);
    FreeExp(e);
    // Any other condition is brought into a slot and tested with OP_JZ.
    return EmitJump(OP_JZ, r);
  }
  void IfStatement() {
    Lex();
    ExpDesc c = ParenCond();
    int jf = CondJump(c);
    int n = Nlocals();
    Statement();
    CloseLocals(n);
    // The then-branch must be followed by a separator unless '}' or else comes next.
    if (_token != '}' && _token != TK_ELSE) OptionalSemicolon();
    if (_token == TK_ELSE) {
      // The then-branch jumps over the else-branch; the false jump lands at the else-branch.
      int jend = EmitJump(OP_JMP);
      PatchHere(jf);
      Lex();
      n = Nlocals();
      Statement();
      CloseLocals(n);
      // The else branch ends its statement itself, braces or not: what follows
      // must be a separator ("else { a } b" does not compile).
      OptionalSemicolon();
      PatchHere(jend);
    } else {
      PatchHere(jf);
    }
  }
  // Conditional jump on false, fusing a comparison with the branch.
  int CondJump(ExpDesc& e) { return CondJumpFalse(e); }
  void BeginLoop(LoopInfo& li, bool cont = true) {
    // The trap and local counts let break and continue pop the traps opened inside the loop.
    li.ntraps = _fs->ntraps;
    li.nlocals = Nlocals();
    li.acceptscontinue = cont;
    _fs->loops.push_back(&li);
  }
  void EndLoop(LoopInfo& li, int conttarget, int breaktarget) {
    // Break and continue jumps are gathered while the body compiles, and are patched here once
    // their targets are known.
    for (int j : li.continues) PatchTo(j, conttarget);
    for (int j : li.breaks) PatchTo(j, breaktarget);
    _fs->loops.pop_back();
  }
  void WhileStatement() {
    Lex();
    // start is before the condition, so each iteration re-evaluates it, and continue jumps there
    // too.
    int start = Pc();
    ExpDesc c = ParenCond();
    int jf = CondJump(c);
    LoopInfo li;
    BeginLoop(li);
    int n = Nlocals();
    Statement();
    CloseLocals(n);
    EmitJumpBack(start);
    PatchHere(jf);
    EndLoop(li, start, Pc());
  }
  void DoWhileStatement() {
    Lex();
    int start = Pc();
    LoopInfo li;
    BeginLoop(li);
    int n = Nlocals();
    Statement();
    CloseLocals(n);
    Expect(TK_WHILE);
    // continue in a do-while goes to the condition, not to the top of the body.
    int condpc = Pc();
    ExpDesc c = ParenCond();
    int r = ToAnyReg(c);
    FreeExp(c);
    // A true condition jumps back to the start of the body.
    int j = EmitJump(OP_JNZ, r);
    PatchTo(j, start);
    EndLoop(li, condpc, Pc());
  }
  void ForStatement() {
    Lex();
    int n = Nlocals();
    Expect('(');
    if (_token == TK_LOCAL)
      LocalDeclStatement();
    else if (_token != ';') {
      ExpDesc e = CommaExpr();
      FreeExp(e);
    }
    // Locals declared by the init part stay alive until the CloseLocals(n) at the end of the loop.
    _fs->freereg = Nlocals();
    Expect(';');
    int condpc = Pc();
    int jf = -1;
    if (_token != ';') {
      ExpDesc c = CommaExpr();
      jf = CondJump(c);
    }
    Expect(';');
    _fs->freereg = Nlocals();
    // The step expression is compiled here but must run after the body:
    // compile it into a side buffer and append it later.
    int steppc = Pc();
    if (_token != ')') {
      ExpDesc e = CommaExpr();
      Discharge(e);
      DropUnusedOldValue(e);
      FreeExp(e);
    }
    _fs->freereg = Nlocals();
    Expect(')');
    // The step's instructions and line records are cut out and held aside; the body is compiled
    // where they were.
    std::vector<SQInstruction> step(_fs->p->_code.begin() + steppc, _fs->p->_code.end());
    std::vector<SQLineInfo> steplines;
    auto& li_ = _fs->p->_lineinfos;
    while (!li_.empty() && li_.back().pc >= steppc) {
      steplines.insert(steplines.begin(), li_.back());
      li_.pop_back();
    }
    _fs->p->_code.resize(steppc);
    // lastline is reset so the body's first statement records its own line again.
    _fs->lastline = li_.empty() ? -1 : li_.back().line;
    LoopInfo li;
    BeginLoop(li);
    int bn = Nlocals();
    Statement();
    CloseLocals(bn);
    int contpc = Pc();
    for (auto& sl : steplines) {
      // Line records are rebased to where the step now lands: a record at steppc + 2 moves to
      // contpc + 2.
      _fs->p->_lineinfos.push_back({sl.pc - steppc + contpc, sl.line});
      _fs->lastline = sl.line;
    }
    for (auto& ins : step) _fs->p->_code.push_back(ins);
    EmitJumpBack(condpc);
    // With no condition jf stays -1 and the loop only ends through break.
    if (jf >= 0) PatchHere(jf);
    EndLoop(li, contpc, Pc());
    CloseLocals(n);
  }
  void ForEachStatement() {
    Lex();
    Expect('(');
    // With one name it is the value; with two the first is the key.
    SQObjectPtr keyname, valname = ExpectId();
    if (_token == ',') {
      keyname = valname;
      Lex();
      valname = ExpectId();
    }
    Expect(TK_IN);
    int n = Nlocals();
    ExpDesc c = Expression();
    Expect(')');
    // The container is evaluated into the next slot, which then becomes the hidden local;
    // container, iterator, key and value occupy four consecutive slots.
    int cslot = ToNextReg(c);
    (void)cslot;
    int container = DeclareLocal(_ss->Str("@CONTAINER@"));
    int iter = AllocReg();
    // Iterator, key and value start null (a container that cannot be
    // iterated leaves them so, whatever an earlier loop left there).
    Emit(OP_LOADNULLS, iter, 3);
    DeclareLocal(_ss->Str("@ITERATOR@"));
    int kslot = AllocReg();
    // A loop without a key name still reserves a key slot, named @INDEX@.
    DeclareLocal(keyname._type == OT_NULL ? _ss->Str("@INDEX@") : _string(keyname));
    int vslot = AllocReg();
    DeclareLocal(_string(valname));
    HideForeachState();
    // Each iteration jumps back to OP_FOREACH and continue targets it too; the OP_JMP right after
    // it leads out of the loop.
    int looppc = Emit(OP_FOREACH, container, kslot, vslot);
    int jexit = EmitJump(OP_JMP);
    LoopInfo li;
    BeginLoop(li);
    int bn = Nlocals();
    Statement();
    CloseLocals(bn);
    EmitJumpBack(looppc);
    PatchHere(jexit);
    EndLoop(li, looppc, Pc());
    CloseLocals(n);
  }
  // Debuggers see a foreach's key, value and then its iterator; the
  // container has no name. The last four locals are container, iterator,
  // key and value: reorder their records (a record never active hides one).
  void HideForeachState() {
    auto& lv = _fs->p->_localvars;
    auto& locals = _fs->locals;
    size_t n = locals.size();
    int c = locals[n - 4].infoidx;
    SQLocalVarInfo container = lv[(size_t)c], iter = lv[(size_t)c + 1];
    lv[(size_t)c] = lv[(size_t)c + 2];
    lv[(size_t)c + 1] = lv[(size_t)c + 3];
    lv[(size_t)c + 2] = iter;
    // A start of INT32_MAX makes the container's record never active, so debuggers do not show it.
    container.start = INT32_MAX;
    lv[(size_t)c + 3] = container;
    locals[n - 2].infoidx = c;
    locals[n - 1].infoidx = c + 1;
    locals[n - 3].infoidx = c + 2;
    locals[n - 4].infoidx = c + 3;
  }
  void SwitchStatement() {
    Lex();
    ExpDesc v = ParenCond();
    Expect('{');
    int n = Nlocals();
    int vslot = ToNextReg(v);
    // The value holds a slot like a local, but debuggers do not see it.
    DeclareLocal(_ss->Str("@SWITCH@"));
    _fs->p->_localvars.pop_back();
    _fs->locals.back().infoidx = -1;
    LoopInfo li;
    // A switch takes break but not continue.
    BeginLoop(li, false);
    int jnexttest = -1, jfallthrough = -1;
    bool hasdefault = false;
    while (_token == TK_CASE) {
      Lex();
      // The previous case's failing test jumps here, to the next case's test.
      if (jnexttest >= 0) PatchHere(jnexttest);
      ExpDesc ce = Expression();
      Expect(':');
      bool kc;
      int cop = ToRK(ce, kc);
      FreeExp(ce);
      int t = AllocReg();
      Emit(OP_EQ, t, vslot, cop, kc ? IF_KC : 0);
      // The temp is freed at once; the JZ that reads it is emitted before anything could reuse the
      // slot.
      FreeReg(t);
      jnexttest = EmitJump(OP_JZ, t);
      // The previous body's closing jump lands here, past this case's test, giving fall-through
      // into the next body.
      if (jfallthrough >= 0) PatchHere(jfallthrough);
      int bn = Nlocals();
      Statements();
      CloseLocals(bn);
      // The end of each body jumps on into the next case's body; break jumps to the end instead.
      jfallthrough = EmitJump(OP_JMP);
    }
    if (jnexttest >= 0) PatchHere(jnexttest);
    if (_token == TK_DEFAULT) {
      hasdefault = true;
      Lex();
      Expect(':');
      // The last case falls through into default.
      if (jfallthrough >= 0) PatchHere(jfallthrough);
      jfallthrough = -1;
      int bn = Nlocals();
      Statements();
      CloseLocals(bn);
    }
    (void)hasdefault;
    Expect('}');
    // Without default, the last case's body jumps to the end; a final failing test also lands
    // there, through the patch above.
    if (jfallthrough >= 0) PatchHere(jfallthrough);
    EndLoop(li, Pc(), Pc());
    CloseLocals(n);
  }
  void LocalDeclStatement() {
    Lex();
    do {
      SQObjectPtr name = ExpectId();
      if (_token == '=') {
        Lex();
        ExpDesc e = Expression();
        // The value goes into the next free slot, and the decrement plus DeclareLocal turn that
        // very slot into the local.
        ToNextReg(e);
      } else {
        int r = AllocReg();
        // A local declared without a value is set to null.
        Emit(OP_LOADNULLS, r, 1);
      }
      _fs->freereg--;
      DeclareLocal(_string(name));
      if (_token != ',') break;
      Lex();
    } while (true);
  }
  void ReturnStatement() {
    bool isyield = _token == TK_YIELD;
    Lex();
    // Any yield marks the whole function as a generator.
    if (isyield) _fs->p->_generator = true;
    if (IsEndOfStatement()) {
      // A bare return or yield gives no value, so the caller sees null.
      Emit(isyield ? OP_YIELD : OP_RETURN, 0, 0);
      return;
    }
    int codebefore = Pc();
    ExpDesc e = CommaExpr();
    int r = ToAnyReg(e);
    // A tail call is only formed for a plain return outside any try block and in a non-generator,
    // when the expression emitted code of its own.
    if (!isyield && _fs->ntraps == 0 && !_fs->p->_generator && Pc() > codebefore) {
      SQInstruction& last = _fs->p->_code.back();
      if (last.op == OP_CALL && last.a == r && e.k == ExpDesc::TEMP && e.iscall) {
        last.op = OP_TAILCALL;
        // Reached when the callee was not a script function (or it suspended).
        Emit(OP_RETURN, r, 1);
        FreeExp(e);
        return;
      }
    }
    Emit(isyield ? OP_YIELD : OP_RETURN, r, 1);
    FreeExp(e);
  }
  void TryCatchStatement() {
    Lex();
    int exslot = Nlocals();
    // The exception lands in the first slot past the current locals, which becomes the catch
    // variable.
    Grow(exslot + 1);
    int trap = Emit(OP_PUSHTRAP, exslot);
    _fs->ntraps++;
    for (auto* l : _fs->loops) (void)l;
    int n = Nlocals();
    Statement();
    CloseLocals(n);
    _fs->ntraps--;
    // Leaving the try body normally pops its trap, then jumps over the catch block.
    Emit(OP_POPTRAP, 0, 1);
    if (_token != TK_CATCH) Error("expected 'catch'");
    int jend = EmitJump(OP_JMP);
    // The trap's target is the catch block, where the error arrives in exslot.
    PatchHere(trap);
    Lex();
    Expect('(');
    SQObjectPtr name = ExpectId();
    Expect(')');
    // The catch name claims exslot, the next local slot, where the error was stored.
    DeclareLocal(_string(name));
    Statement();
    // Closes the catch variable together with anything the try body left open.
    CloseLocals(n);
    PatchHere(jend);
  }

  // function name[::name...](params) body
  void FunctionStatement() {
    Lex();
    SQObjectPtr name = ExpectId();
    // Without '::' the slot is created in this, the object in local 0.
    ExpDesc obj = Local(0);
    bool first = true;
    // function a::b::c(): the slot c is created in a.b
    while (_token == TK_DOUBLE_COLON) {
      Lex();
      if (first) {
        // The first name is resolved like any identifier; each later one becomes a field of the
        // object built so far.
        obj = ResolveIdentifier(name);
      } else {
        ExpDesc f;
        f.k = ExpDesc::FIELD;
        f.slot = ToAnyReg(obj);
        f.key = Literal(name);
        f.keyK = true;
        obj = f;
      }
      Discharge(obj);
      first = false;
      name = ExpectId();
    }
    if (_token != '(') ErrorExpected('(');
    int objslot = ToAnyReg(obj);
    ExpDesc fn = FunctionExp(name, false);
    int fr = ToAnyReg(fn);
    // The function is created as a new slot of the object under its last name.
    Emit(OP_NEWSLOT, objslot, Literal(name), fr, IF_KB);
    FreeExp(fn);
    FreeExp(obj);
  }
  void ClassStatement() {
    Lex();
    // The name is any expression that names a slot: A, a.b.C, ::C, t[k].
    ExpDesc target = PrefixedExp();
    if (target.k == ExpDesc::LOCAL) Error("cannot create a class in a local with the syntax(class <local>)");
    // Only an expression that ends in a field (a global name, a.b.C, ::C, t[k]) can receive the
    // class.
    if (target.k != ExpDesc::FIELD) Error("invalid class name");
    ExpDesc c = ClassExp();
    int cr = ToAnyReg(c);
    Emit(OP_NEWSLOT, target.slot, target.key, cr, target.keyK ? IF_KB : 0);
    FreeExp(c);
    FreeExp(target);
  }
  // A literal as it is written: no sign.
  SQObjectPtr ExpectScalar() {
    SQObjectPtr v;
    switch (_token) {
      case TK_INTEGER: v = SQObjectPtr(_lex._nvalue); break;
      case TK_FLOAT: v = SQObjectPtr(_lex._fvalue); break;
      case TK_STRING_LITERAL:
        v = SQObjectPtr(_ss->Str(_lex._svalue.data(), (SQInteger)_lex._svalue.size()));
        break;
      default: Error("scalar expected : integer,float or string");
    }
    Lex();
    return v;
  }
  // An enum is built at compile time into a table in the constant table and emits no code. The
  // counter only advances for entries without a value: enum E {A, B=10, C} gives A=0, B=10, C=1.
  void EnumStatement() {
    Lex();
    SQObjectPtr name = ExpectId();
    Expect('{');
    SQObjectPtr table(SQTable::Create(_ss, 0));
    SQInteger n = 0;
    while (_token != '}') {
      SQObjectPtr key = ExpectId();
      SQObjectPtr val;
      if (_token == '=') {
        Lex();
        val = ExpectScalar();
      } else {
        val = SQObjectPtr(n++);
      }
      _table(table)->NewSlot(key, val);
      // Commas between entries are optional.
      if (_token == ',') Lex();
    }
    _table(_ss->_consts)->NewSlot(name, table);
    Lex();
  }
  void ConstStatement() {
    Lex();
    SQObjectPtr name = ExpectId();
    Expect('=');
    SQObjectPtr val = ExpectScalar();
    OptionalSemicolon();
    // Stored in the constant table, so later names in the source resolve to the value at compile
    // time.
    _table(_ss->_consts)->NewSlot(name, val);
  }

  // ---- expressions ----
  ExpDesc CommaExpr() {
    ExpDesc e = Expression();
    while (_token == ',') {
      Lex();
      // Each value before a comma is evaluated for its side effects and then dropped; the last one
      // is the result.
      Discharge(e);
      FreeExp(e);
      e = Expression();
    }
    return e;
  }
  bool IsLvalue(const ExpDesc& e) { return (e.k == ExpDesc::LOCAL && !e.paren) || e.k == ExpDesc::FIELD; }
  // Bounds the recursion of the parser: deeply nested source is an error, not a crash.
  struct DepthGuard {
    Compiler* c;
    explicit DepthGuard(Compiler* cc) : c(cc) {
      // A nesting depth of 200 raises a compile error.
      if (++c->_depth > 200) c->Error("expression or statement nested too deeply");
    }
    ~DepthGuard() { c->_depth--; }
  };
  ExpDesc Expression() {
    DepthGuard guard(this);
    bool noassign = _noassign;
    // The flag applies to this level only; nested expressions parse assignments normally.
    _noassign = false;
    ExpDesc e = LogicalOrExp();
    // In an attribute value the assignment operators are left unparsed, while ?: is still allowed.
    if (noassign && _token != '?') return e;
    switch (_token) {
      case '=':
      case TK_NEWSLOT:
      case TK_PLUSEQ:
      case TK_MINUSEQ:
      case TK_MULEQ:
      case TK_DIVEQ:
      case TK_MODEQ: {
        SQInteger op = _token;
        bool plain = op == '=' || op == TK_NEWSLOT;
        // Free variables and constants: '=' and '<-' fail once the value is
        // read; other updates work on a copy.
        bool frozen = e.outer || e.named;
        if (e.parent) Error("parent cannot be set");
        if (!IsLvalue(e) && !frozen) Error("can't assign expression");
        Lex();
        ExpDesc v = Expression();
        // Reported once the value is read, as the reference does.
        if (op == TK_NEWSLOT && e.k == ExpDesc::LOCAL && !e.outer) Error("can't 'create' a local slot");
        if (frozen && plain) Error("free variables cannot be modified");
        if (e.named) return UpdateConst(e, op, v);
        return Assign(e, op, v);
      }
      case '?': {
        Lex();
        int jf = CondJumpFalse(e);
        // Both branches write into the same slot r; it is freed during each branch so the branch
        // can build its value there.
        int r = AllocReg();
        FreeReg(r);
        ExpDesc a = Expression();
        ToReg(a, r);
        _fs->freereg = r;
        int jend = EmitJump(OP_JMP);
        PatchHere(jf);
        Expect(':');
        ExpDesc b = Expression();
        ToReg(b, r);
        _fs->freereg = r;
        PatchHere(jend);
        // Reclaims r as the result once both branches are compiled.
        AllocReg();
        return Temp(r);
      }
      default: return e;
    }
  }
  ExpDesc Assign(ExpDesc& target, SQInteger op, ExpDesc& v) {
    if (target.k == ExpDesc::LOCAL) {
      if (op == '=') {
        // A plain assignment to a local writes the value straight into the local's slot.
        ToReg(v, target.slot);
      } else {
        bool kv;
        int vo = ToRK(v, kv);
        FreeExp(v);
        // A compound update of a local is computed in place, and the local stays the result.
        Emit(ArithOp(op), target.slot, target.slot, vo, kv ? IF_KC : 0);
      }
      return target;
    }
    // A field: the object and key stay in their operands.
    int objslot = target.slot;
    if (op == '=' || op == TK_NEWSLOT) {
      bool kv;
      int vo = ToRK(v, kv);
      uint8_t f = (uint8_t)((target.keyK ? IF_KB : 0) | (kv ? IF_KC : 0));
      Emit(op == '=' ? OP_SET : OP_NEWSLOT, objslot, target.key, vo, f);
      return ResultAfterStore(target, v);
    }
    // Compound: fetch, combine, store.
    int t = AllocReg();
    // Reads the old value into a temp, combines it there and writes it back, so the object and key
    // are evaluated once.
    Emit(OP_GET, t, objslot, target.key, target.keyK ? IF_KC : 0);
    bool kv;
    int vo = ToRK(v, kv);
    Emit(ArithOp(op), t, t, vo, kv ? IF_KC : 0);
    Emit(OP_SET, objslot, target.key, t, (uint8_t)((target.keyK ? IF_KB : 0) | IF_ATTRS));
    FreeExp(v);
    return ResultAfterStore(target, Temp(t));
  }
  // After a store the expression's value is the stored value; keep it in the lowest free slot.
  ExpDesc ResultAfterStore(const ExpDesc& target, const ExpDesc& v) {
    // A constant or a local stays as it is and needs no copy.
    if (v.k == ExpDesc::CONST || v.k == ExpDesc::LOCAL) {
      if (v.k == ExpDesc::TEMP) FreeReg(v.slot);
      FreeExp(target);
      return v;
    }
    int vslot = v.slot;
    // The result moves down to the lowest temp among the object, key and value, never below the
    // locals. Example: 2 locals, object in slot 3, constant key, value in 4: freereg becomes 3 and
    // MOVE 3, 4 follows.
    _fs->freereg = std::max(Nlocals(), std::min(_fs->freereg, MinTemp(target, vslot)));
    int r = AllocReg();
    if (r != vslot) Emit(OP_MOVE, r, vslot);
    return Temp(r);
  }
  int MinTemp(const ExpDesc& t, int vslot) {
    int m = vslot;
    if (t.slot >= Nlocals()) m = std::min(m, t.slot);
    // A constant key takes no slot, so it is not counted.
    if (!t.keyK && t.key >= Nlocals()) m = std::min(m, t.key);
    return m;
  }
  static uint8_t ArithOp(SQInteger tok) {
    switch (tok) {
      case TK_PLUSEQ: case '+': return OP_ADD;
      case TK_MINUSEQ: case '-': return OP_SUB;
      case TK_MULEQ: case '*': return OP_MUL;
      case TK_DIVEQ: case '/': return OP_DIV;
      case TK_MODEQ: case '%': return OP_MOD;
      // Any other token maps to OP_ADD, which is how decrements, written as adding -1, end up.
      default: return OP_ADD;
    }
  }
  ExpDesc LogicalOrExp() {
    ExpDesc e = LogicalAndExp();
    while (_token == TK_OR) {
      Lex();
      int r = ToNextReg(e);
      // If the left value is true, the right side is skipped and that value in r is the result;
      // otherwise the right value is written over r.
      int j = EmitJump(OP_JNZ, r);
      FreeReg(r);
      ExpDesc b = LogicalAndExp();
      ToReg(b, r);
      _fs->freereg = r;
      AllocReg();
      PatchHere(j);
      e = Temp(r);
    }
    return e;
  }
  ExpDesc LogicalAndExp() {
    ExpDesc e = BinaryExp();
    for (;;) {
      // 'in' and 'instanceof' are parsed in this loop, at the same level as '&&'.
      if (_token == TK_IN || _token == TK_INSTANCEOF) {
        e = MembershipExp(e, _token);
        continue;
      }
      if (_token != TK_AND) break;
      Lex();
      int r = ToNextReg(e);
      int j = EmitJump(OP_JZ, r);
      FreeReg(r);
      // The right operand recurses into LogicalAndExp, so a chain of '&&' nests to the right.
      ExpDesc b = LogicalAndExp();
      ToReg(b, r);
      _fs->freereg = r;
      AllocReg();
      PatchHere(j);
      e = Temp(r);
    }
    return e;
  }
  ExpDesc Binary(ExpDesc& a, uint8_t op, ExpDesc& b) {
    bool ka, kb;
    int oa = ToRK(a, ka);
    int ob = ToRK(b, kb);
    int r = FreeTwoAlloc(a, b);
    Emit(op, r, oa, ob, (uint8_t)((ka ? IF_KB : 0) | (kb ? IF_KC : 0)));
    ExpDesc e = Temp(r);
    // Marks comparisons so CondJumpFalse can fuse them with a following branch.
    e.iscmp = op >= OP_EQ && op <= OP_GE;
    return e;
  }
  // Binary operators by level, loosest first (| ^ & comparison shift
  // additive multiplicative); every level is left-associative, and equality
  // shares its level with the orderings. Returns the opcode of tok at that
  // level, or -1.
  static constexpr int kBinaryLevels = 7;
  static int BinaryOpAt(int level, SQInteger tok) {
    switch (level) {
      case 0: return tok == '|' ? OP_BITOR : -1;
      case 1: return tok == '^' ? OP_BITXOR : -1;
      case 2: return tok == '&' ? OP_BITAND : -1;
      case 3:
        switch (tok) {
          case TK_EQ: return OP_EQ;
          case TK_NE: return OP_NE;
          case '<': return OP_LT;
          case '>': return OP_GT;
          case TK_LE: return OP_LE;
          case TK_GE: return OP_GE;
          default: return -1;
        }
      case 4:
        switch (tok) {
          case TK_SHIFTL: return OP_SHL;
          case TK_SHIFTR: return OP_SHR;
          case TK_USHIFTR: return OP_USHR;
          default: return -1;
        }
      case 5: return tok == '+' || tok == '-' ? ArithOp(tok) : -1;
      default: return tok == '*' || tok == '/' || tok == '%' ? ArithOp(tok) : -1;
    }
  }
  // Each level parses the tighter level for its operands. In 1 + 2 * 3, level 5 reads 1, sees '+',
  // and level 6 parses 2 * 3 first; a == b < c is (a == b) < c since both share level 3.
  ExpDesc BinaryExp(int level = 0) {
    if (level == kBinaryLevels) return PrefixedExp();
    ExpDesc e = BinaryExp(level + 1);
    for (int op; (op = BinaryOpAt(level, _token)) >= 0;) {
      Lex();
      Discharge(e);
      ExpDesc b = BinaryExp(level + 1);
      e = Binary(e, (uint8_t)op, b);
    }
    return e;
  }
  // 'in' and 'instanceof' bind as loosely as '&&'.
  ExpDesc MembershipExp(ExpDesc e, SQInteger tok) {
    Lex();
    Discharge(e);
    ExpDesc b = BinaryExp();
    if (tok == TK_INSTANCEOF) {
      // instanceof needs both operands in slots; 'in' lets its left operand stay a constant.
      int oa = ToAnyReg(e);
      int ob = ToAnyReg(b);
      int r = FreeTwoAlloc(e, b);
      Emit(OP_INSTANCEOF, r, oa, ob);
      return Temp(r);
    }
    bool ka;
    int oa = ToRK(e, ka);
    int ob = ToAnyReg(b);
    int r = FreeTwoAlloc(e, b);
    Emit(OP_IN, r, oa, ob, ka ? IF_KB : 0);
    return Temp(r);
  }
  ExpDesc Unary(uint8_t op, ExpDesc e) {
    // The operand is put in a slot and freed first, so the result can reuse that slot.
    int s = ToAnyReg(e);
    FreeExp(e);
    int r = AllocReg();
    Emit(op, r, s);
    return Temp(r);
  }
  ExpDesc PrefixedExp() {
    DepthGuard guard(this);
    switch (_token) {
      case '-': {
        Lex();
        if (_token == TK_INTEGER) {
          // A minus before an integer literal folds into a negative constant, computed with
          // unsigned arithmetic so that negating any literal wraps instead of overflowing.
          SQInteger v = (SQInteger)(0u - (uint32_t)_lex._nvalue);
          Lex();
          ExpDesc e = Const(SQObjectPtr(v));
          return PostfixExp(e);
        }
        if (_token == TK_FLOAT) {
          SQFloat v = -_lex._fvalue;
          Lex();
          ExpDesc e = Const(SQObjectPtr(v));
          return PostfixExp(e);
        }
        // Any other operand is negated at run time with OP_NEG.
        return Unary(OP_NEG, PrefixedExp());
      }
      case '!': Lex(); return Unary(OP_NOT, PrefixedExp());
      case '~': Lex(); return Unary(OP_BNOT, PrefixedExp());
      case TK_TYPEOF: Lex(); return Unary(OP_TYPEOF, PrefixedExp());
      case TK_RESUME: Lex(); return Unary(OP_RESUME, PrefixedExp());
      case TK_CLONE: Lex(); return Unary(OP_CLONE, PrefixedExp());
      case TK_PLUSPLUS:
      case TK_MINUSMINUS: {
        bool inc = _token == TK_PLUSPLUS;
        Lex();
        ExpDesc e = PrefixedExp();
        // Both add: a decrement adds -1 (so a string gains "-1").
        ExpDesc one = Const(SQObjectPtr((SQInteger)(inc ? 1 : -1)));
        if (e.parent) Error("parent cannot be set");
        // A parenthesised local is still updated; any other value that is not
        // a variable or a field gives its sum and is stored nowhere.
        e.paren = false;
        // A constant or a non-assignable value gets only the sum; nothing is stored.
        if (e.named || !IsLvalue(e)) return UpdateConst(e, TK_PLUSEQ, one);
        return Assign(e, TK_PLUSEQ, one);
      }
      case TK_DELETE: {
        Lex();
        ExpDesc e = PrefixedExp();
        if (e.parent) Error("parent cannot be set");
        if (e.k == ExpDesc::LOCAL && !e.paren) Error("cannot delete a local");
        if (e.k != ExpDesc::FIELD) Error("can't delete an expression");
        // Freed before the result slot is chosen, so the result can reuse the object's slot; the
        // slot numbers are still read for the instruction.
        FreeExp(e);
        int r = AllocReg();
        Emit(OP_DELETE, r, e.slot, e.key, e.keyK ? IF_KC : 0);
        return Temp(r);
      }
      default: {
        ExpDesc e = Factor();
        return PostfixExp(e);
      }
    }
  }
  ExpDesc PostfixExp(ExpDesc e) {
    for (;;) {
      switch (_token) {
        case '.': {
          Lex();
          int s = ToAnyReg(e);
          ExpDesc f;
          if (_token == TK_PARENT) {
            Lex();
            FreeExp(e);
            int r = AllocReg();
            Emit(OP_GETPARENT, r, s);
            e = Temp(r);
            // A parent is marked so that assigning to it, deleting it or calling it is rejected
            // later.
            e.parent = true;
            break;
          }
          SQObjectPtr id = ExpectId();
          f.k = ExpDesc::FIELD;
          f.slot = s;
          f.key = Literal(id);
          f.keyK = true;
          e = f;
          break;
        }
        case '[': {
          // An index may not start a new line (nor may a table slot or array item).
          if (_lex._prevtoken == '\n') Error("cannot brake deref/or comma needed after [exp]=exp slot declaration");
          Lex();
          int s = ToAnyReg(e);
          ExpDesc k = Expression();
          Expect(']');
          bool kk;
          int ko = ToRK(k, kk);
          ExpDesc f;
          f.k = ExpDesc::FIELD;
          f.slot = s;
          f.key = ko;
          f.keyK = kk;
          e = f;
          break;
        }
        case TK_PLUSPLUS:
        case TK_MINUSMINUS: {
          // A '++' or '--' at the start of a new line belongs to the next statement: a then ++b on
          // the next line is two statements.
          if (IsEndOfStatement()) return e;
          bool inc = _token == TK_PLUSPLUS;
          if (e.parent) Error("parent cannot be set");
          // On anything but a variable, a field or a constant the operator
          // is left for the statement to reject.
          if (!IsLvalue(e) && !e.named) return e;
          Lex();
          if (e.named) {
            ExpDesc one = Const(SQObjectPtr((SQInteger)(inc ? 1 : -1)));
            return UpdateConst(e, TK_PLUSEQ, one);
          }
          return PostIncrement(e, inc);
        }
        case '(': {
          if (e.parent) Error("parent cannot be set");  // a call would pass it as 'this'
          e = Call(e);
          break;
        }
        default: return e;
      }
    }
  }
  // An update of a constant computes the new value and stores it nowhere.
  ExpDesc UpdateConst(ExpDesc& e, SQInteger op, ExpDesc& v) {
    int r = ToNextReg(e);
    bool kv;
    int vo = ToRK(v, kv);
    FreeExp(v);
    Emit(ArithOp(op), r, r, vo, kv ? IF_KC : 0);
    return Temp(r);
  }
  ExpDesc PostIncrement(ExpDesc& e, bool inc) {
    int one = Literal(SQObjectPtr((SQInteger)(inc ? 1 : -1)));
    if (e.k == ExpDesc::LOCAL) {
      int r = AllocReg();
      // For a local, the old value is copied out first, then the local is incremented in place.
      Emit(OP_MOVE, r, e.slot);
      Emit(OP_ADD, e.slot, e.slot, one, IF_KC);
      return Temp(r);
    }
    int old = AllocReg();
    int t = AllocReg();
    // For a field, the old value is read into a temp, the sum goes into a second temp and is
    // stored back, and the old value is moved to the lowest free slot as the result. Example:
    // x.y++ with y = 5 stores 6 and gives 5.
    Emit(OP_GET, old, e.slot, e.key, e.keyK ? IF_KC : 0);
    Emit(OP_ADD, t, old, one, IF_KC);
    Emit(OP_SET, e.slot, e.key, t, (uint8_t)((e.keyK ? IF_KB : 0) | IF_ATTRS));
    FreeReg(t);
    FreeReg(old);
    FreeExp(e);
    int r = AllocReg();
    if (r != old) Emit(OP_MOVE, r, old);
    return Temp(r);
  }
  ExpDesc Call(ExpDesc& fe) {
    int base;
    // The call layout is function at base and this at base + 1; for a field, OP_PREPCALL fills
    // both from the object and key, and the root flag marks a global name.
    if (fe.k == ExpDesc::FIELD) {
      FreeExp(fe);
      base = AllocReg();
      AllocReg();
      Emit(OP_PREPCALL, base, fe.slot, fe.key, (uint8_t)((fe.keyK ? IF_KC : 0) | (fe.root ? IF_ROOT : 0)));
    } else {
      base = ToNextReg(fe);
      int t = AllocReg();
      // Any other callee gets slot 0's this as its this.
      Emit(OP_MOVE, t, 0);
    }
    Lex();  // (
    // nargs counts this as well as the arguments.
    int nargs = 1;
    while (_token != ')') {
      ExpDesc a = Expression();
      ToNextReg(a);
      nargs++;
      // Without a ',' the next argument starts right away (and is usually
      // what fails).
      if (_token == ',') {
        Lex();
        if (_token == ')') Error("expression expected, found ')'");
      }
    }
    Lex();
    Emit(OP_CALL, base, nargs);
    // The result replaces the function at base; the slots of this and the arguments are released.
    _fs->freereg = base + 1;
    ExpDesc r = Temp(base);
    r.iscall = true;
    return r;
  }
  ExpDesc ResolveIdentifier(const SQObjectPtr& name) {
    int l = FindLocal(name);
    if (l >= 0) {
      ExpDesc e = Local(l);
      SQInteger np = _fs->p->_nparams;
      // A function's outer names are declared right after its parameters, so a local index in that
      // range is a free variable.
      e.outer = l >= np && l < np + (SQInteger)_fs->p->_outernames.size();
      return e;
    }
    SQObjectPtr cv;
    if (_table(_ss->_consts)->Get(name, cv)) {
      if (cv._type == OT_TABLE) {
        // An enum is only ever read as Name.member.
        Expect('.');
        SQObjectPtr member = ExpectId();
        SQObjectPtr ev;
        if (!_table(cv)->Get(member, ev))
          Error("invalid constant [" + std::string(_string(name)->_val) + "." + _string(member)->_val + "]");
        cv = ev;
      }
      ExpDesc e = Const(cv);
      e.named = true;
      return e;
    }
    ExpDesc f;
    f.k = ExpDesc::FIELD;
    f.slot = 0;
    f.key = Literal(name);
    f.keyK = true;
    // An unknown name is a field of slot 0 with the root flag set; Call passes the flag on to
    // OP_PREPCALL.
    f.root = true;
    return f;
  }
  ExpDesc Factor() {
    switch (_token) {
      case TK_STRING_LITERAL: {
        ExpDesc e = Const(SQObjectPtr(_ss->Str(_lex._svalue.data(), (SQInteger)_lex._svalue.size())));
        Lex();
        return e;
      }
      case TK_INTEGER: {
        ExpDesc e = Const(SQObjectPtr(_lex._nvalue));
        Lex();
        return e;
      }
      case TK_FLOAT: {
        ExpDesc e = Const(SQObjectPtr(_lex._fvalue));
        Lex();
        return e;
      }
      case TK_NULL: Lex(); return Const(SQObjectPtr());
      case TK_TRUE: Lex(); return Const(SQObjectPtr(true));
      case TK_FALSE: Lex(); return Const(SQObjectPtr(false));
      case TK_THIS: Lex(); return Local(0);
      case TK_IDENTIFIER:
      case TK_CONSTRUCTOR: {
        SQObjectPtr name = ExpectId();
        return ResolveIdentifier(name);
      }
      case TK_DOUBLE_COLON: {
        Lex();
        int r = AllocReg();
        // '::name' reads the name from the root table, loaded into a fresh slot.
        Emit(OP_LOADROOT, r);
        SQObjectPtr name = ExpectId();
        ExpDesc f;
        f.k = ExpDesc::FIELD;
        f.slot = r;
        f.key = Literal(name);
        f.keyK = true;
        return f;
      }
      case TK_PARENT: {
        // A bare 'parent' is this.parent.
        Lex();
        int r = AllocReg();
        Emit(OP_GETPARENT, r, 0);
        return Temp(r);
      }
      case '(': {
        Lex();
        ExpDesc e = CommaExpr();
        Expect(')');
        // Parentheses clear the parent mark; a field or vargv read is evaluated now, so the
        // parentheses yield its value.
        e.parent = false;
        if (e.k == ExpDesc::FIELD || e.k == ExpDesc::VARGV) ToNextReg(e);
        else if (e.k == ExpDesc::LOCAL) {
          // A parenthesised local is a value, not an lvalue.
          e.paren = true;
          return e;
        }
        return e;
      }
      case '[': {
        Lex();
        int r = AllocReg();
        int pc = Emit(OP_NEWARRAY, r, 0);
        int n = 0;
        while (_token != ']') {
          ExpDesc v = Expression();
          bool kv;
          int vo = ToRK(v, kv);
          Emit(OP_APPEND, r, vo, 0, kv ? IF_KB : 0);
          FreeExp(v);
          n++;
          // Commas between elements are optional.
          if (_token == ',') Lex();
        }
        // The element count is written into NEWARRAY once known, capped at 0xFFFF to fit the
        // 16-bit operand.
        _fs->p->_code[pc].b = (uint16_t)std::min(n, 0xFFFF);
        Lex();
        return Temp(r);
      }
      case '{': {
        Lex();
        int r = AllocReg();
        TableBody(r, '}', ',');
        return Temp(r);
      }
      case TK_FUNCTION: {
        Lex();
        return FunctionExp(SQObjectPtr(), true);
      }
      case TK_CLASS: {
        Lex();
        return ClassExp();
      }
      case TK_DELEGATE: {
        Lex();
        ExpDesc d = Expression();
        Expect(':');
        Discharge(d);
        int ds = ToAnyReg(d);
        // The delegate's value must be in a slot before the target is parsed.
        ExpDesc t = CommaExpr();  // the target takes in a whole comma list
        int ts = ToAnyReg(t);
        int r = FreeTwoAlloc(d, t);
        Emit(OP_DELEGATE, r, ds, ts);
        return Temp(r);
      }
      case TK_VARGC: {
        Lex();
        int r = AllocReg();
        Emit(OP_VARGC, r);
        return Temp(r);
      }
      case TK_VARGV: {
        Lex();
        Expect('[');
        ExpDesc i = Expression();
        Expect(']');
        int s = ToAnyReg(i);
        ExpDesc v;
        v.k = ExpDesc::VARGV;
        v.slot = s;
        // A vargv index that is not already a temp is copied into a slot of its own.
        if (i.k != ExpDesc::TEMP) {
          int r = AllocReg();
          Emit(OP_MOVE, r, s);
          v.slot = r;
        }
        return v;
      }
      case TK_MINUSMINUS:
      // Both reach the prefix form.
      case TK_PLUSPLUS: return PrefixedExp();
      default: Error("expression expected");
    }
  }
  // Table or attribute body: entries until 'close'.
  // A new table in r with the slots up to close. It starts with room for its
  // key count, which decides the order foreach sees.
  void TableBody(int r, SQInteger close, SQInteger sep) {
    int pc = Emit(OP_NEWTABLE, r);
    int n = 0;
    while (_token != close) {
      n++;
      bool isfunc = false;
      ExpDesc k;
      if (_token == TK_FUNCTION) {
        Lex();
        SQObjectPtr name = ExpectId();
        k = Const(name);
        ExpDesc v = FunctionExp(name, false);
        EmitNewSlot(r, k, v);
        isfunc = true;
      } else if (_token == '[') {
        Lex();
        k = CommaExpr();
        Discharge(k);
        Expect(']');
        Expect('=');
        ExpDesc v = Expression();
        EmitNewSlot(r, k, v);
      } else {
        SQObjectPtr name = ExpectId();
        k = Const(name);
        Expect('=');
        // attribute values are plain expressions: a following '=' starts nothing
        _noassign = close == TK_ATTR_CLOSE;
        ExpDesc v = Expression();
        EmitNewSlot(r, k, v);
      }
      (void)isfunc;
      // Separators between entries are optional.
      if (_token == sep) Lex();
    }
    // The entry count is written into NEWTABLE once known, capped at 0xFFFF.
    _fs->p->_code[pc].b = (uint16_t)std::min(n, 0xFFFF);
    Lex();
  }
  void EmitNewSlot(int r, ExpDesc& k, ExpDesc& v) {
    bool kk, kv;
    int ko = ToRK(k, kk);
    int vo = ToRK(v, kv);
    Emit(OP_NEWSLOT, r, ko, vo, (uint8_t)((kk ? IF_KB : 0) | (kv ? IF_KC : 0)));
    // When both are temps and the key sits above the value, the higher slot is freed first;
    // otherwise value then key are released.
    if (v.k == ExpDesc::TEMP && k.k == ExpDesc::TEMP && k.slot > v.slot) {
      FreeReg(k.slot);
      FreeReg(v.slot);
    } else {
      FreeExp(v);
      FreeExp(k);
    }
  }
  ExpDesc ClassExp() {
    // Base and attributes sit in the next slots when present, and the IF_KB and IF_KC flags tell
    // NEWCLASS which of its operands are real; an absent one is given as slot 0.
    int base = kNoSlot, attrs = kNoSlot;
    uint8_t f = 0;
    if (_token == TK_EXTENDS) {
      Lex();
      ExpDesc b = Expression();
      base = ToNextReg(b);
      f |= IF_KB;
    }
    if (_token == TK_ATTR_OPEN) {
      Lex();
      attrs = AllocReg();
      TableBody(attrs, TK_ATTR_CLOSE, ',');
      f |= IF_KC;
    }
    Expect('{');
    int first = base != kNoSlot ? base : (attrs != kNoSlot ? attrs : -1);
    // The class lands in the lowest of those slots.
    if (first >= 0) _fs->freereg = first;
    int r = AllocReg();
    Emit(OP_NEWCLASS, r, base == kNoSlot ? 0 : base, attrs == kNoSlot ? 0 : attrs, f);
    ClassBody(r);
    return Temp(r);
  }
  void ClassBody(int r) {
    while (_token != '}') {
      int attrs = -1;
      if (_token == TK_ATTR_OPEN) {
        Lex();
        // Marks that this member has an attribute table, which is built before the member itself.
        attrs = -2;
      }
      int save = _fs->freereg;
      int attrslot = -1;
      if (attrs == -2) {
        attrslot = AllocReg();
        TableBody(attrslot, TK_ATTR_CLOSE, ',');
      }
      bool isstatic = false;
      if (_token == TK_STATIC) {
        isstatic = true;
        Lex();
      }
      ExpDesc k, v;
      if (_token == TK_FUNCTION) {
        Lex();
        SQObjectPtr name = ExpectId();
        k = Const(name);
        v = FunctionExp(name, false);
      } else if (_token == TK_CONSTRUCTOR) {
        Lex();
        SQObjectPtr name(_ss->Str("constructor"));
        k = Const(name);
        if (_token != '(') ErrorExpected('(');
        v = FunctionExp(name, false);
      } else if (_token == '[') {
        Lex();
        k = CommaExpr();
        Discharge(k);
        Expect(']');
        Expect('=');
        v = Expression();
      } else {
        SQObjectPtr name = ExpectId();
        k = Const(name);
        Expect('=');
        v = Expression();
      }
      bool kk;
      int ko = ToRK(k, kk);
      // value and attributes must be adjacent: value at vs, attributes at vs + 1
      int vs = AllocReg();
      ToReg(v, vs);
      _fs->freereg = vs + 1;
      uint8_t f = (uint8_t)((kk ? IF_KB : 0) | (isstatic ? IF_STATIC : 0));
      if (attrslot >= 0) {
        int as = AllocReg();
        Emit(OP_MOVE, as, attrslot);
        f |= IF_ATTRS;
      }
      Emit(OP_NEWMEMBER, r, ko, vs, f);
      // Restores the slots used by this member before the next one.
      _fs->freereg = save;
      // A ';' after a member is optional.
      if (_token == ';') Lex();
    }
    Lex();
  }
  // function [name](params) [: (freevars)] body; returns the closure in a temp.
  ExpDesc FunctionExp(const SQObjectPtr& name, bool lambda) {
    Expect('(');
    struct Param {
      SQObjectPtr name;
    };
    std::vector<SQObjectPtr> params;
    bool varparams = false;
    int ndefaults = 0;
    int firstdefault = -1;
    // Default values are evaluated in the enclosing function into consecutive slots from base,
    // before the new function opens.
    int base = _fs->freereg;
    while (_token != ')') {
      if (_token == TK_VARPARAMS) {
        // Varargs cannot be combined with defaults, and once a parameter has a default every later
        // one must have one too.
        if (ndefaults > 0) Error("function with default parameters cannot have variable number of parameters");
        varparams = true;
        Lex();
        if (_token != ')') ErrorExpected(')');
        break;
      }
      SQObjectPtr pn = ExpectId();
      params.push_back(pn);
      if (_token == '=') {
        Lex();
        ExpDesc d = Expression();
        int r = ToNextReg(d);
        if (firstdefault < 0) firstdefault = r;
        ndefaults++;
      } else if (ndefaults > 0) {
        ErrorExpected('=');
      }
      if (_token == ',') {
        Lex();
      } else if (_token != ')') {
        Error("expected ')' or ','");
      }
    }
    Lex();
    std::vector<SQObjectPtr> outers;
    if (_token == ':') {
      Lex();
      Expect('(');
      while (_token != ')') {
        SQObjectPtr on = ExpectId();
        ExpDesc e = ResolveIdentifier(on);
        // Each outer name is resolved in the enclosing function and its value placed after the
        // defaults.
        ToNextReg(e);
        outers.push_back(on);
        if (_token == ',') Lex();
        else if (_token != ')') Error("expected ')' or ','");
      }
      Lex();
    }
    FuncState fs;
    OpenFunction(fs, name);
    // Locals are declared as this, the parameters, then the outer names, the order
    // ResolveIdentifier relies on to spot free variables.
    DeclareLocal(_ss->Str("this"));
    for (auto& p : params) DeclareLocal(_string(p));
    fs.p->_nparams = (SQInteger)params.size() + 1;
    fs.p->_varparams = varparams;
    fs.p->_ndefaults = ndefaults;
    for (auto& o : outers) {
      DeclareLocal(_string(o));
      fs.p->_outernames.push_back(o);
    }
    SQInteger saveline = _fs->lasthookline;
    if (_token == '{') {
      Lex();
      Statements();
      EmitEndLineHook(_lex._currentline);
      Expect('}');
    } else {
      Statement();  // a body may be a single statement
    }
    (void)saveline;
    EmitReturnNull();
    CloseFunction();
    int fidx = (int)_fs->p->_functions.size();
    // The function's index must stay below 0xFFFF.
    if (fidx >= 0xFFFF) Error("too many functions");
    _fs->p->_functions.push_back(fs.protoobj);
    // The defaults and outer values are released, and the closure takes slot base. Grow keeps room
    // for all of them: base 3 with 2 defaults and 1 outer needs 7 slots.
    _fs->freereg = base;
    int r = AllocReg();
    Grow(base + ndefaults + (int)outers.size() + 1);
    // OP_CLOSURE reads the defaults and outer values starting at base.
    Emit(OP_CLOSURE, r, fidx, base);
    (void)lambda;
    (void)firstdefault;
    return Temp(r);
  }

  SQInteger _token = 0;
  // Set by TableBody for attribute values and consumed by the next Expression call.
  bool _noassign = false;
  // The nesting depth counted by DepthGuard.
  int _depth = 0;
};

}  // namespace

// Compiles a whole source, turning compile errors and running out of memory into a message with a
// line and column; on success out.func holds the main function.
bool sq_compilesource(SQVM* vm, SQLEXREADFUNC rg, SQUserPointer up, const char* sourcename, bool debuginfo,
                      SQCompileResult& out) {
  std::unique_ptr<Compiler> c;
  // A failure before the compiler exists (reading the first token) is at 1:1.
  auto fail = [&](std::string error) {
    out.error = std::move(error);
    if (c) c->GetPos(out.line, out.column);
    else out.line = out.column = 1;
    return false;
  };
  try {
    c = std::make_unique<Compiler>(vm, rg, up, sourcename, debuginfo);
    out.func = c->Compile();
    return true;
  } catch (SQCompileError& e) {
    return fail(std::move(e.msg));
  } catch (const std::bad_alloc&) {
    // Out of memory reports SQ_OUT_OF_MEMORY, at the lexer's position if the compiler exists.
    return fail(SQ_OUT_OF_MEMORY);
  }
}
