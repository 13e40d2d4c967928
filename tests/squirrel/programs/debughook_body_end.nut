// With debug information the end of a body is a line event of its own: the
// closing brace of a function and the end of a compiled chunk, even on the
// line its last statement already reported.
function hook(type, src, line, func) { if (type == 'l') ::events += line + " "; }
enabledebuginfo(true);
foreach (s in ["this", "local a = 1\nlocal b = 2", "local a = 1\nthis\n", "function f() { local a = 1 }\nf()",
               "function f() {\n  local a = 1\n}\nf()\n", "class C { function m() { local q = 1\n}\n}\nC().m()",
               "function f() return 1\nf()", "local a = 1\nreturn a"]) {
  local code = compilestring(s, "t");
  ::events <- "";
  setdebughook(hook);
  code();
  setdebughook(null);
  print(s + " => " + ::events + "\n");
}
