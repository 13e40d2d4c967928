// Incrementing .parent is refused where the ++ stands.
local x = {};
print("never\n");
x.parent++;
