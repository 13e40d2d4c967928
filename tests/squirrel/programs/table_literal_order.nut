// A table literal starts with room for all its keys, so foreach walks it in
// another order than the same keys added one by one to an empty table.
// Attribute tables are literals too.
local names = ["name", "version", "stable", "released", "tags", "author", "notes", "whole", "matrix", "empty",
               "nothing", "ratio", "alpha", "beta", "gamma", "delta", "eps", "zeta", "eta", "theta"];
function keys(t) { local s = ""; foreach (k, v in t) s += " " + k; return s; }
foreach (n in [9, 15, 17, 20]) {
  local src = "return {";
  for (local i = 0; i < n; i++) src += names[i] + " = " + i + (i % 2 ? ", " : "\n");
  local literal = compilestring(src + "}")();
  local added = {};
  for (local i = 0; i < n; i++) added[names[i]] <- i;
  print(n + " literal:" + keys(literal) + "\n" + n + " added:  " + keys(added) + "\n");
}
print("nested:" + keys({ name = 1, version = 2, stable = 3, released = 4, tags = 5, author = 6, notes = 7, whole = 8, matrix = { version = 1, notes = 2 } }) + "\n");
class C </ name = 1, version = 2, stable = 3, released = 4, tags = 5, author = 6, notes = 7, whole = 8, matrix = 9 /> {
  </ name = 1, version = 2, stable = 3, released = 4, tags = 5, author = 6, notes = 7, whole = 8, matrix = 9 />
  x = 1;
}
print("class attributes:" + keys(C.getattributes(null)) + "\n");
print("member attributes:" + keys(C.getattributes("x")) + "\n");
