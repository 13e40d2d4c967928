// A foreach over something that cannot be iterated: its key and value are
// null in the dump, whatever an earlier loop left in their slots.
local seen = 0;
foreach(k, v in ["a", "b"]) seen++;
switch(seen) { case 2: local inner = "x"; break; }
foreach(k, v in print) seen++;
