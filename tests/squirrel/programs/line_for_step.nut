// A for loop's step runs after the body and reports the body's line.
local n = 0;
for(local i = 0;
    i < 3;
    i += (1.0 & 1))
  n++;
