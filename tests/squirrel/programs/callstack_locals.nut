// The call-stack dump of an uncaught error: locals of every level, bools included.
function lvl2(x) {
  local b = false;
  local fl = 0.0;
  local b2 = false;
  local s = "";
  local b3 = false;
  local z = 0;
  local b4 = true;
  throw "x";
}
function lvl1() {
  local c = false;
  local n = 3;
  local d = false;
  lvl2(true);
}
try { lvl1(); } catch(e) {}
local k = false;
lvl1();
