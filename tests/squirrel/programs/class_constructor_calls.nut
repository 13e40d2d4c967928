// Constructors run when their class is called: arguments, base constructors, errors caught or
// reported from the constructor's own frame, suspending inside one.
class B { v = 0; constructor(x) { v = x; return 99; } }
class D extends B { w = 0; constructor(...) { B.constructor(vargc); w = vargc > 0 ? vargv[0] : -1; } }
local d = D(7, 8);
print(d.v + " " + d.w + " " + (d instanceof D) + "\n");
try { local e = B(); } catch(ex) print("caught " + ex + "\n");
class E { constructor(a) { throw "in ctor " + a; } }
try { E(3); } catch(ex) print("caught " + ex + "\n");
local th = newthread(function() { class S { constructor() { ::suspend("susp"); print("resumed in ctor\n"); } } local s = S(); return typeof s; });
print(th.call() + "\n");
print(th.wakeup() + "\n");
class G { constructor() { yield 1; } }
try { local g = G(); print(typeof g + "\n"); } catch(ex) print("gen ctor " + ex + "\n");
function mk() { return B(5); }
print(mk().v + "\n");
local arr = [B(1), B(2)];
print(arr[1].v + "\n");
function hook(t, s, l, f) { if (t != 'l') print(t.tochar() + " " + f + "\n"); }
setdebughook(hook);
local q = B(4);
setdebughook(null);
class P { x = 0; constructor(a = 0, b = false) { local n = a + 1; zz = n; } }
P(1);
