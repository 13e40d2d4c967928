// Index errors: float indexes (shown as written), and reading past an array
// or string.
local d = [1, 2];
foreach(k in [3.4e38, 1.5, -0.0, 2.0, 100000000000000000000.0, -1, 7]) {
  try { print(d[k] + "\n"); } catch(e) print(e + "\n");
}
foreach(k in [1.5, 7]) {
  try { d[k] = 1; print("set\n"); } catch(e) print(e + "\n");
  try { print("abc"[k] + "\n"); } catch(e) print(e + "\n");
}
