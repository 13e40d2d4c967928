// Sorting without a comparator: integers mixed with floats and strings, ties
// between 1 and 1.0 (their final order shows the exact swap sequence), runs
// of equal values, values that only compare through _cmp, and errors.
function show(a) {
  local s = "";
  foreach (x in a) s += (typeof x == "float" ? x + "f" : x.tostring()) + " ";
  print(s + "\n");
}
local cases = [
  [3, 1.0, 2, 1, 1.0, 3.0, 1, 0, -1, 2.0],
  [5, 5, 5, 5, 5],
  [2, 1],
  [1, 2, 3, 4, 5, 6, 7, 8],
  [8, 7, 6, 5, 4, 3, 2, 1],
  [0, -2147483647, 2147483647, -5, 5, 0],
  [4, 2.5, 4, 2.5, 1, 4.0, 1],
];
foreach (a in cases) {
  a.sort();
  show(a);
}
class Num {
  v = 0;
  constructor(x) { v = x; }
  function _cmp(o) { local w = typeof o == "instance" ? o.v : o; return v < w ? -1 : (v > w ? 1 : 0); }
  function _tostring() { return "N" + v; }
}
local m = [Num(3), Num(2), Num(1), Num(2), Num(0)];
m.sort();
local s = "";
foreach (x in m) s += x + " ";
print(s + "\n");
foreach (bad in [[1, "a", 2], [3, 1, Num(2)]]) {
  try {
    bad.sort();
  } catch (e) {
    print("error: " + e + "\n");
  }
}
