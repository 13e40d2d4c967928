// The statement compiler: lines, blocks and story text to byte code.
#include "storyscript/script_compiler.h"

#include <utility>

#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/text.h"
#include "storyscript/calc_compiler.h"
#include "storyscript/script_host.h"

namespace {

const std::string kBlanks = " \t\n\r";

// The first single-byte ch at or after from; trail bytes never match.
size_t find_char(std::string_view s, char ch, size_t from) {
  for (size_t i = from; i < s.size();) {
    if (s[i] == ch) return i;
    i += is_lead_byte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
  }
  return std::string::npos;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The lines of the text at each line feed, trimmed, as split_lines cuts them.
std::vector<std::string_view> split_trimmed_lines(std::string_view all) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    size_t first = start, last = end;
    while (first < last && is_space(all[first])) ++first;
    while (last > first && is_space(all[last - 1])) --last;
    lines.push_back(all.substr(first, last - first));
    start = end + 1;
  }
  return lines;
}

const char* type_name(int32_t type) {
  switch (type) {
    case ScriptCompiler::IF: return "if";
    case ScriptCompiler::LOOP: return "loop";
    case ScriptCompiler::SWITCH: return "switch";
    case ScriptCompiler::SUB: return "sub";
    default: return "block";
  }
}

std::string block_name(const ScriptCompiler::Block& block) {
  return block.name.empty() ? type_name(block.type) : block.name;
}

// The most blocks a block left open lists of those closed inside it: the
// last ones, which took the latest .end lines.
constexpr size_t kInnerListed = 4;

// "「loop」にendが無い", then the blocks closed inside it with the .end each
// took: an .end missing in one of them makes it take the .end meant for
// the block around it.
std::string missing_end(const ScriptCompiler::Block& block, const std::string& script) {
  std::string message = "「" + block_name(block) + "」にendが無い";
  const auto& inner = block.inner;
  if (inner.empty()) return message;
  const size_t first = inner.size() > kInnerListed ? inner.size() - kInnerListed : 0;
  message += first ? strformat("; inside it (the last %zu of %zu), ", inner.size() - first, inner.size())
                   : std::string("; inside it, ");
  for (size_t i = first; i < inner.size(); ++i)
    message += strformat("%s「%s」 at %s[%d] took the .end at %s[%d]", i == first ? "" : ", ", inner[i].name.c_str(),
                         script.c_str(), inner[i].line, script.c_str(), inner[i].end_line);
  return message;
}

}  // namespace

void compile_script(ScriptHost& owner, ScriptCode& code, const std::string& name,
                    const std::string& source) {
  ScriptCompiler compiler(name, owner, code);
  compiler.Compile(source);
}

ScriptCompiler::ScriptCompiler(const std::string& name_, ScriptHost& owner_, ScriptCode& code_)
    : ScriptCoder(code_), name(name_), owner(owner_), code(code_) {}

std::string ScriptCompiler::Where() { return strformat("%s[%d]", name.c_str(), line); }

namespace {

// An ideographic space (as input methods leave) is no blank: the line it
// starts is story text, whatever follows it.
bool indented_with_ideographic_space(std::string_view s) {
  if (!s.starts_with("\x81\x40")) return false;
  while (!s.empty() && (s.starts_with("\x81\x40") || is_space(s[0]))) s.remove_prefix(is_space(s[0]) ? 1 : 2);
  return !s.empty() && (s[0] == '.' || s[0] == '#' || s[0] == ';' || s[0] == '?');
}

}  // namespace

void ScriptCompiler::Compile(const std::string& source) {
  // Editors on Windows start a file with a UTF-8 signature: no part of line 1.
  const std::string_view text_view = std::string_view(source).substr(utf8_signature_length(source));
  if (looks_like_utf8(source)) log_message("%s: saved as UTF-8; story scripts are CP932", name.c_str());
  lines = split_trimmed_lines(text_view);
  line = 0;
  text_count = 0;
  // Every failure is reported again with the script's name and line.
  auto located = [this](auto&& step) {
    try {
      step();
    } catch (...) {
      fatal_error("compile error: %s", Where().c_str());
    }
  };
  // Checked before anything compiles: commands also take lines as data, and
  // a huge line would go on to cost memory in every layer after this one.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() > kMaxLineBytes) {
      line = static_cast<int32_t>(i + 1);
      located([&] { fatal_error("行が長すぎる (%zu バイト)", lines[i].size()); });
    }
  bool told_of_ideographic_space = false;
  while (line < static_cast<int32_t>(lines.size())) {
    line_start = static_cast<int32_t>(Address());
    const std::string_view current = lines[line++];
    if (!code.lines.empty() && code.lines.back().first == Address()) code.lines.back().second = line;
    else code.lines.emplace_back(Address(), line);
    if (!told_of_ideographic_space && indented_with_ideographic_space(current)) {
      told_of_ideographic_space = true;
      log_message("%s: an ideographic space is not indentation: the line is story text", Where().c_str());
    }
    statement_line = line;
    located([&] { Line(current); });
  }
  located([&] {
    FlushText();
    // Left open, its jumps would keep address 0 and restart the script. The
    // end of the file says nothing of where: the block's own line does.
    if (!blocks.empty()) line = blocks.back().line;
    if (!blocks.empty()) fatal_error("%s", missing_end(blocks.back(), name).c_str());
  });
  // A name never defined is named with the line of its first use.
  for (const auto& [kind, uses] : {std::pair{&subs, &sub_uses}, std::pair{&labels, &label_uses}}) {
    auto* const names = kind;  // a lambda may not capture a structured binding
    for (const auto& [refered, jumps] : names->refs)
      if (!names->defs.contains(refered)) {
        line = (*uses)[refered];
        located([&] { names->Resolve(*this); });
      }
    names->Resolve(*this);
  }
}

void ScriptCompiler::Line(std::string_view s) {
  if (s.empty() || s[0] == ';') return FlushText();
  // Only the statement just before a .case is named: the item lines it
  // left as text may stand between them, nothing else.
  if (s[0] == '#' || s[0] == '.' || s[0] == '?') {
    previous_item_command_word = std::exchange(item_command_word, std::string());
    previous_item_command_line = item_command_line;
  }
  switch (s[0]) {
    case '#': {
      FlushText();
      const std::string label(s.substr(1));
      labels.Define(label, Address());
      Label(label);
      return;
    }
    case '.':
      FlushText();
      return Statement(std::string(s.substr(1)));
    case '?':
      FlushText();
      return Expression(std::string(s.substr(1)));
    default:
      if (text.empty()) text_line = line;
      text.push_back(s);
  }
}

void ScriptCompiler::Statement(const std::string& source) {
  std::string rest = trim(source);
  const std::string keyword = cut_word(rest, kBlanks);
  Keyword(keyword, rest);
}

void ScriptCompiler::Keyword(const std::string& keyword, const std::string& rest) {
  auto no_operands = [&] {
    if (!rest.empty()) fatal_error("不正なパラメータ");
  };
  if (keyword == "end") {
    no_operands();
    EndBlock();
  } else if (keyword == "sub") {
    const strings words = split_any(rest, kBlanks);
    if (words.size() != 1) fatal_error("不正なパラメータ");
    Block& block = PushBlock(SUB);
    block.end_jumps.Add(Address());
    EmitAddr(opcode::JP, 0);
    subs.Define(words[0], Address());
  } else if (keyword == "if") {
    Expression(rest);
    PushBlock(IF).next_jumps.Add(Address());
    EmitAddr(opcode::JPZ, 0);
  } else if (keyword == "elsif") {
    Block& block = FindBlock(IF, keyword);
    NextCase(block);
    Expression(rest);
    block.next_jumps.Add(Address());
    EmitAddr(opcode::JPZ, 0);
  } else if (keyword == "else") {
    no_operands();
    NextCase(FindBlock(IF, keyword));
  } else if (keyword == "switch") {
    Expression(rest);
    PushBlock(SWITCH).next_jumps.Add(Address());
    EmitAddr(opcode::JP, 0);
  } else if (keyword == "case") {
    Block& block = FindBlock(SWITCH, keyword);
    NextCase(block);
    const strings values = split_any(rest, kBlanks);
    if (values.empty()) return;  // the default branch
    const uint32_t n = static_cast<uint32_t>(values.size());
    for (uint32_t i = 0; i < n; ++i) EmitOp(opcode::IFEQ, Number(CaseValue(values[i])), n - i);
    block.next_jumps.Add(Address());
    EmitAddr(opcode::JP, 0);
  } else if (keyword == "loop") {
    no_operands();
    PushBlock(LOOP);
  } else if (keyword == "retry" || keyword == "break") {
    std::vector<std::string> words;
    const std::string condition = SplitCondition(words, rest);
    if (!words.empty()) fatal_error("不正なパラメータ");
    Block& block = FindBlock(LOOP | SWITCH, keyword);
    JumpList& list = keyword == "retry" ? block.start_jumps : block.end_jumps;
    if (!condition.empty()) Expression(condition);
    list.Add(Address());
    EmitAddr(condition.empty() ? opcode::JP : opcode::JPNZ, 0);
  } else if (keyword == "goto" || keyword == "gosub") {
    std::vector<std::string> words;
    const std::string condition = SplitCondition(words, rest);
    if (words.size() != 1) fatal_error("不正なパラメータ");
    const bool go = keyword == "goto";
    JumpList& list = (go ? labels : subs).Refer(words[0]);
    (go ? label_uses : sub_uses).emplace(words[0], line);
    if (!condition.empty()) Expression(condition);
    list.Add(Address());
    if (go) EmitAddr(condition.empty() ? opcode::JP : opcode::JPNZ, 0);
    else EmitAddr(condition.empty() ? opcode::CO : opcode::CONZ, 0);
  } else if (keyword == "return") {
    std::vector<std::string> words;
    const std::string condition = SplitCondition(words, rest);
    if (!words.empty()) fatal_error("不正なパラメータ");
    if (!condition.empty()) {
      Expression(condition);
      EmitOp(opcode::IFZ, 0, 1);
    }
    ScriptCoder::Emit(opcode::RET);
  } else {
    Command(keyword, rest);
  }
}

void ScriptCompiler::Command(const std::string& keyword, const std::string& rest) {
  ScriptCommand::Arg words;
  const std::string condition = SplitCondition(words, rest);
  JumpList skip;
  if (!condition.empty()) {
    Expression(condition);
    skip.Add(Address());
    EmitAddr(opcode::JPZ, 0);
  }
  ScriptCommand* found = find_command(keyword);
  command = found->hash;
  command_word = keyword;
  const size_t open = blocks.size();
  found->Compile(*this, words);
  skip.Fix(*this, Address());
  if (blocks.size() == open && found->CouldTakeItems()) {
    item_command_word = keyword;
    item_command_line = statement_line;
  }
}

int32_t ScriptCompiler::CaseValue(const std::string& word) {
  if ((word[0] >= '0' && word[0] <= '9') || word[0] == '-') return CalcCompiler::ParseNumber(word);
  int32_t value = 0;
  if (!owner.FindConstant(word, value)) fatal_error("「%s」は定数ではない", word.c_str());
  return value;
}

void ScriptCompiler::Expression(const std::string& text) {
  if (text.empty()) fatal_error("式が必要");
  CalcCompiler::Compile(&owner, code, text);
}

std::string ScriptCompiler::SplitCondition(std::vector<std::string>& words, std::string rest) {
  while (!rest.empty()) {
    std::string word = cut_word(rest, kBlanks);
    if (word == "if") return rest;
    words.push_back(std::move(word));
  }
  return {};
}

ScriptCompiler::Block& ScriptCompiler::PushBlock(int32_t type) {
  Block block;
  block.type = type;
  block.start = line_start;
  block.line = line;
  blocks.push_back(std::move(block));
  return blocks.back();
}

ScriptCompiler::Block& ScriptCompiler::FindBlock(int32_t mask, const std::string& keyword) {
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    if (it->type & mask) return *it;
  if (mask & IF) fatal_error("対応するブロックが無い: .%s outside any .if", keyword.c_str());
  if (mask & LOOP) fatal_error("対応するブロックが無い: .%s outside any .loop or switch", keyword.c_str());
  // A command opens a switch only when it takes item lines: the command
  // before the .case is the likely one meant to.
  std::string message = "対応するブロックが無い: ." + keyword + " outside any .switch, .system block or item list";
  if (!previous_item_command_word.empty())
    message += strformat("; .%s at %s[%d] opened none (a com command takes item lines when its function takes "
                         "two parameters: function(args, items))",
                         previous_item_command_word.c_str(), name.c_str(), previous_item_command_line);
  fatal_error("%s", message.c_str());
}

void ScriptCompiler::EndBlock() {
  if (blocks.empty()) fatal_error("不正なブロック終端");
  Block& block = blocks.back();
  if (block.type == LOOP) {
    block.start_jumps.Add(Address());
    EmitAddr(opcode::JP, 0);
  } else if (block.type == SUB) {
    ScriptCoder::Emit(opcode::RET);
  }
  block.next_jumps.Fix(*this, Address());
  block.start_jumps.Fix(*this, static_cast<uint32_t>(block.start));
  block.end_jumps.Fix(*this, Address());
  Closed closed{block_name(block), block.line, line};
  blocks.pop_back();
  if (!blocks.empty()) blocks.back().inner.push_back(std::move(closed));
}

void ScriptCompiler::NextCase(Block& block) {
  block.end_jumps.Add(Address());
  EmitAddr(opcode::JP, 0);
  block.next_jumps.Fix(*this, Address());
}

// Named after the command and at its line: a .system block's text has
// been read by now.
ScriptCompiler::Block& ScriptCompiler::PushCommandBlock(int32_t type) {
  Block& block = PushBlock(type);
  block.line = statement_line;
  block.name = command_word;
  return block;
}

void ScriptCompiler::BeginSwitch() {
  PushCommandBlock(SWITCH).next_jumps.Add(Address());
  EmitAddr(opcode::JP, 0);
}

void ScriptCompiler::ReadText(std::string& out) {
  for (; line < static_cast<int32_t>(lines.size()); ++line) {
    const std::string_view s = lines[line];
    if (!s.empty() && s[0] == '.') return;
    out += s;
    out += '\n';
  }
}

void ScriptCompiler::ReadLines(std::vector<std::string>& out) {
  for (; line < static_cast<int32_t>(lines.size()); ++line) {
    const std::string_view s = lines[line];
    if (s.empty() || s[0] == ';') continue;
    if (s[0] == '.') return;
    out.emplace_back(s);
  }
}

void ScriptCompiler::Emit(ScriptCommand::Param& param) {
  if (param.size() > 0) EmitData(command, param);
  else EmitCommand(command, param);
}

// A text block: the text command for each run of text, "macro" for each
// inline tag, and "mode" around the tags.
void ScriptCompiler::FlushText() {
  if (text.empty()) return;
  // Commands see the line that ended the text as theirs; a failure is the
  // text's own, and is named at its first line.
  try {
    CompileText();
  } catch (...) {
    line = text_line;
    throw;
  }
}

void ScriptCompiler::CompileText() {
  ScriptCode::TaggedText block;
  block.first = Address();
  // The commands that show the page, apart from its tags.
  const auto page = [&](const auto& emit) {
    const uint32_t at = Address();
    emit();
    if (Address() != at) block.page.push_back(at);
  };
  ScriptCommand::Arg pieces;
  bool tagged = false;
  for (const std::string_view s : text) {
    size_t p = 0;
    for (;;) {
      const size_t open = find_char(s, '[', p);
      if (open == std::string::npos) break;
      const size_t close = find_char(s, ']', open + 1);
      // An unclosed '[' is plain text to the end of its line.
      if (close == std::string::npos) break;
      TagCommands(s.substr(open, close - open + 1));
      if (!tagged) {
        page([&] { Statement("mode nobreak nowait"); });
        tagged = true;
      }
      if (open > p) pieces.emplace_back(s.substr(p, open - p));
      if (!pieces.empty()) {
        page([&] { TextCommand(pieces); });
        pieces.clear();
      }
      Statement("macro " + std::string(s.substr(open + 1, close - open - 1)));
      p = close + 1;
    }
    if (p < s.size()) pieces.emplace_back(s.substr(p));
  }
  if (tagged) page([&] { Statement("mode"); });
  if (!pieces.empty()) page([&] { TextCommand(pieces); });
  if (tagged) {
    block.end = Address();
    code.tagged_text.push_back(std::move(block));
  }
  ++text_count;
  text.clear();
}

// A tag runs "mode" and "macro", words the author never wrote: a game
// without them hears which tag needed them.
void ScriptCompiler::TagCommands(std::string_view tag) {
  for (const char* name : {"mode", "macro"}) {
    if (command_table().contains(command_hash_string(name))) continue;
    const std::string shown(tag);
    fatal_error("タグ%s: 未定義のコマンド「%s」; a word in [ ] in story text is a tag, run by com.macro between "
                "com.mode calls",
                shown.c_str(), name);
  }
}

void ScriptCompiler::TextCommand(const ScriptCommand::Arg& pieces) {
  // The command has no name to quote: say which one it is.
  if (!command_table().contains(command_hash_string(""))) fatal_error("未定義のコマンド：テキストのコマンド（com[\"\"]）");
  ScriptCommand* found = find_command("");
  command = found->hash;
  command_word.clear();
  found->Compile(*this, pieces);
}
