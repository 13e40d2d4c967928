// enabledebuginfo: only null turns line information off.
function hook(type, src, line, func) { if(type == 'l') ::n++; }
::n <- 0;
foreach(arg in [null, false, 0, true, 1.5, "", [], null]) {
  enabledebuginfo(arg);
  local code = compilestring("local a = 1\nlocal b = 2\nreturn a + b", "t");
  ::n = 0;
  setdebughook(hook);
  code();
  setdebughook(null);
  print(typeof arg + " " + ::n + "\n");
}
try { enabledebuginfo(); } catch(e) print(e + "\n");
