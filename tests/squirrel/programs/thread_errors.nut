// An error inside a thread reaches its caller without the error handler
// printing anything for the thread.
local gen = newthread(function(n) { local q = n; throw "inside"; });
try { gen.call(3); } catch(e) print("caught\n");
print(gen.getstatus() + "\n");
local g4 = newthread(function(n) { try { throw "in4"; } catch(e) print("thread caught " + e + "\n"); return 4; });
print(g4.call(1) + "\n");
local g3 = newthread(function(n) { ::suspend(1); throw "later"; });
print(g3.call(1) + "\n");
try { g3.wakeup(); } catch(e) print("caught\n");
print(g3.getstatus() + "\n");
