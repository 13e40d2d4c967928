// An element of a multi-line table or array literal that fails reports the
// literal's first line; foreach over something that cannot be iterated
// leaves its key and value null.
foreach(k, v in [1, 2]) {}
try { foreach(k, v in print) {} } catch(e) print(e + "\n");
local t = {
  a = [1,
       2],
  b = nothere
};
