// Calling .parent is refused: the call would pass it as this.
local x = {};
print("never\n");
local c = x.parent();
