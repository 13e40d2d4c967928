// Stores the compiler refuses, and where it reports them: '.parent', '<-' on
// locals, an index at the start of a line.
local snippets = [
  "local x = {};\nx.parent = 5;",
  "local x = {};\nx.parent <- 5;",
  "local x = {};\nx.parent += 1;",
  "local x = {};\nx.parent++;",
  "local x = {};\n++x.parent;",
  "local x = {};\ndelete x.parent;",
  "local x = {};\n(x.parent) = 1;",
  "parent = 5;",
  "local x = {};\nx.parent.y <- 1;",
  "local x = 1; x <- 2;",
  "local x = 1; x <- x <- 3;",
  "function f(a) { a <- 1; }",
  "foreach(k in [1]) k <- 2;",
  "this <- 1;",
  "local a = 1\n[1,2].len()",
  "local a = [1\n[2]]",
  "local t = { x = 1\n[2] = 3 }",
  "local a = [[1]]; local b = a[0]\n[0]",
  "local a = [1,\n[2]]; return a.len();",
];
foreach(src in snippets) {
  try { compilestring(src, "snippet"); print("compiled\n"); } catch(e) print("-> " + e + "\n");
}
