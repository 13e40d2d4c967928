// s += x on a string held by one local: other holders, equal strings that
// already exist, table keys and iteration order must all see plain values.
local a = "a" + 1;          // a fresh string only a holds
local b = a;                 // now shared: b keeps its text
a += "x";
print(a + " " + b + "\n");

local lit = "a1xy";
a += "y";                    // equals a string that already exists
print((a == lit) + " " + (a == "a1xy") + "\n");
local t = {};
t[lit] <- "by literal";
print(t[a] + " " + (a in t) + "\n");

// Keys built piece by piece, used, deleted, grown again and reused.
local keys = {};
for (local i = 0; i < 12; i++) {
  local k = "k" + i;
  for (local j = 0; j < i; j++) k += "z";
  keys[k] <- i;
}
local k = "k" + 3;
k += "zzz";
print(keys[k] + "\n");
delete keys[k];
k += "!";
keys[k] <- 99;
foreach (key, val in keys) print(key + "=" + val + " ");
print("\n");

// Self, numbers, and a long string grown in many steps.
local s = "ab" + "";
s += s;
s += 5;
s += 1.5;
s += null == null;
print(s + "\n");
local big = "" + "";
for (local i = 0; i < 3000; i++) big += (i % 10).tostring();
print(big.len() + " " + big.slice(0, 12) + " " + big.slice(2990) + "\n");
local copy = big;
big += "end";
print(copy.len() + " " + big.len() + " " + big.slice(-5) + "\n");
local w = big.weakref();
big += "+";
print(typeof w + " " + (w.ref() == null) + " " + big.len() + "\n");

// A class instance and a table hold the same text: neither changes.
class C { name = null; constructor(n) { name = n; } }
local n = "na" + "me";
local c = C(n);
local holder = { v = n };
n += "2";
print(n + " " + c.name + " " + holder.v + "\n");
