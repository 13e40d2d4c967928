// A class statement names any slot (A, T.B, ::Q, t["k"]); a delegate's target
// takes in a whole comma list.
T <- {};
class T.B { y = 2 }
class ::Q { z = 3 }
local t = {};
class t["k"] { w = 4 }
function f() { class Inner { v = 5 } return Inner; }
print(T.B().y + " " + Q().z + " " + t.k().w + " " + f()().v + " " + typeof ::Inner + "\n");
foreach(src in ["class null {}", "class 5 {}", "class (a) {}", "class this {}", "local A = 1; class A {}", "class {}"]) {
  try { compilestring(src); print("compiled\n"); } catch(e) print(e + "\n");
}
local q = 1;
try { q = delegate {} : {a = 2}, print("comma\n"); } catch(e) print(e + "\n");
try { local x = (delegate {} : {a = 1}, 7); } catch(e) print(e + "\n");
