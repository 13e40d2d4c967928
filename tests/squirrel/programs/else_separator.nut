// The statement after an "else" branch needs a separator even when the
// branch is a block; the compiler reports it at the next token.
local snippets = [
  "local r = 0; if (r) r += 1; else r -= 1;)",
  "local r = 0; if (r) r += 1; else r -= 1;;)",
  "local r = 0; if (r) r++; else r--; print(r)",
  "function f(r) { if (r) { r++ } else { r-- } print(r) }",
  "local r = 0; switch (r) { case 0: if (r) r++; else { r-- } default: print(r) }",
  "local r = 0; if (r) r++; else { if (r) r--; else r++ } print(r)",
  "local r = 0; while (r) if (r) r++; else r--;)",
  "local r = 0; if (r) r++; else r--; ;print(r)",
  "function f(r) { if (r) r++; else r--; print(r) } f(1)",
  "function f(r) { if (r) { r++ } else r--; return r } print(f(1))",
  "local r = 0; if (r) r++; else { r-- }\nprint(r)",
];
foreach (s in snippets) {
  try { compilestring(s)(); print(" : compiles\n"); } catch(e) print(s + " -> " + e + "\n");
}
if (0) print("no"); else { print("yes"); }
print("\n");
