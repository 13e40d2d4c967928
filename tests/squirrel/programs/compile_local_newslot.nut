// A new slot on a local is refused once its value has been read.
local x = 1;
print("never\n");
x <- x <- 3;
