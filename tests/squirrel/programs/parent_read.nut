// Reading .parent: tables give their delegate, classes their base, other types an error naming the type.
class C {}
foreach(v in [1, 2.5, "s", [], C(), print, function(){}, null, true, newthread(function(){}), C().weakref(), blob(1)]) {
  try { print(v.parent + "\n"); } catch(e) print(typeof v + ": " + e + "\n");
}
local s = "abc";
try { print(s.parent); } catch(e) print(e + "\n");
function f() { return parent; }
try { print(f() + "\n"); } catch(e) print(e + "\n");
try { print(f.call(5) + "\n"); } catch(e) print(e + "\n");
try { print(f.call(C()) + "\n"); } catch(e) print(e + "\n");
try { print(f.call(C) + "\n"); } catch(e) print(e + "\n");
