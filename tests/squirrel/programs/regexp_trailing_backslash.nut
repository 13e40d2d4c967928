// A pattern that ends in a lone backslash does not compile; an escaped
// backslash at the end does.
foreach (n in [14]) {
  local p = format("%" + n + "s\\", "");
  try { regexp(p); print(n + " blanks and a backslash compile\n"); } catch(e) print(n + " blanks and a backslash: " + e + "\n");
}
foreach (p in ["[a-\\", "a\\\\", "\\\\"]) {
  try { print(p + " compiles, matches a\\: " + regexp(p).match("a\\") + "\n"); } catch(e) print(p + ": " + e + "\n");
}
