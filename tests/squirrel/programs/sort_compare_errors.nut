// A _cmp that throws is not an error: the two objects then compare by
// identity (their order is not printed here, it depends on addresses) and a
// sort goes on. A sort comparator function that throws stops the sort with
// "compare func failed" and leaves the array as far as it got.
calls <- 0;
limit <- 0;
class V {
  v = 0;
  constructor(x) { v = x; }
  function _cmp(o) { if (::calls++ >= ::limit) throw "boom"; return v < o.v ? -1 : (v > o.v ? 1 : 0); }
}
local a = V(1), b = V(2);
print("a < b != b < a: " + ((a < b) != (b < a)) + ", a <= a: " + (a <= a) + ", a > a: " + (a > a) + "\n");
foreach (lim in [0, 3, 1000]) {
  local arr = [];
  foreach (x in [5, 3, 9, 1, 7, 2, 8, 6, 4, 0]) arr.append(V(x));
  calls = 0;
  limit = lim;
  try { arr.sort(); print("limit " + lim + ": sorted without error"); } catch(e) print("limit " + lim + ": " + e);
  limit = 1000;
  arr.sort();
  local s = "";
  foreach (x in arr) s += " " + x.v;
  print(", then" + s + "\n");
}
foreach (lim in [0, 1, 3, 5, 8, 13]) {
  local arr = [5, 3, 9, 1, 7, 2, 8, 6, 4, 0];
  calls = 0;
  limit = lim;
  try {
    arr.sort(function(x, y) { if (::calls++ == ::limit) throw "boom"; return x < y ? -1 : (x > y ? 1 : 0); });
  } catch(e) print(e + ":");
  foreach (x in arr) print(" " + x);
  print("\n");
}
