// A thread whose function returned cannot be called again, whether it ended
// in call or in wakeup; one whose function failed can. (The message of the
// refusal is not printed: the reference reports a stale error there.)
function try_call(name, t, arg) {
  try { print(name + ": " + t.call(arg) + " " + t.getstatus() + "\n"); }
  catch(e) print(name + ": refused, " + t.getstatus() + "\n");
}
local once = newthread(function(a) { return a * 2; });
try_call("fresh", once, 1);
try_call("returned", once, 2);
local failing = newthread(function(a) { if (a) throw "inner"; return "ok"; });
try_call("failing", failing, 1);
try_call("after failure", failing, 0);
try_call("after success", failing, 0);
local gen = newthread(function(n) { for (local i = 0; i < n; i++) ::suspend(i); return "end"; });
try_call("generator", gen, 2);
try_call("suspended", gen, 2);
print(gen.wakeup() + " " + gen.wakeup() + " " + gen.getstatus() + "\n");
try_call("woken to the end", gen, 2);
