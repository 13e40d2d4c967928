// delete needs a slot: a local (this, a parameter, a free variable) has its
// own message, anything else that is not a slot is an expression.
local snippets = [
  "local k = 1; delete k;",
  "delete this;",
  "function f(a) { delete a; }",
  "local k = 1; function f() : (k) { delete k; }",
  "local k = 1; delete k = 2;",
  "local k = {x = 1}\ndelete k::x;",
  "local k = 1; delete (k);",
  "delete 5;",
  "delete print(1);",
  "local k = {x = 1}\ndelete k.x; print(k.len() + \"\\n\");",
];
foreach (s in snippets) {
  try { compilestring(s)(); } catch(e) print(s + " -> " + e + "\n");
}
