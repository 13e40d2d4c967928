// Prefix ++ and -- on something that is not a variable or a field give the
// sum and store nothing; on a parenthesised local they update it.
function f() { return 5; }
local x = 1;
print(--0.0 + " " + ++1 + " " + -(--2) + " " + ++"a" + " " + ++(1 + 2) + " " + ++f() + "\n");
print(++(x) + " " + x + "\n");
local v = 1;
print(++-v + " " + v + "\n");
try { print(++null); } catch(e) print(e + "\n");
try { print(--[1]); } catch(e) print(e + "\n");
const C = 3;
print(--C + " " + C + "\n");
