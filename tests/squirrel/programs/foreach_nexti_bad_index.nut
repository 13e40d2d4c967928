// foreach over an instance whose _get fails for an index _nexti returned:
// the error names _nexti, and the dump shows the index already stored as the
// loop's key while the value keeps the previous one.
class Bag {
  keys = null;
  vals = null;
  constructor() { keys = ["red", "green", "blue"]; vals = { red = 1 }; }
  function _nexti(prev) {
    if (prev == null) return keys[0];
    foreach (i, k in keys) if (k == prev) return i + 1 < keys.len() ? keys[i + 1] : null;
    return null;
  }
  function _get(k) { return vals[k]; }
}
try { foreach (k, v in Bag()) print(k + "=" + v + "\n"); } catch(e) print("caught: " + e + "\n");
local total = 0;
foreach (k, v in Bag()) total += v;
