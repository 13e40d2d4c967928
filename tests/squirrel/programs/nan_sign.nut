// The sign of a NaN shows when it is printed: invalid operations give a
// negative NaN, some library functions a positive one; an operation on two
// NaNs keeps the larger payload (the positive one on a tie), and signalling
// NaNs arrive quiet.
local zero = 0.0, inf = 1.0e30 * 1.0e30;
local pn = casti2f(0x7fc00000), nn = casti2f(0xffc00000), pl = casti2f(0x7fc12345), nl = casti2f(0xffc12345);
local sources = [
  ["0/0", zero / zero], ["sqrt(-1)", sqrt(-1)], ["log(-1)", log(-1)], ["log10(-1)", log10(-1.0)],
  ["acos(2)", acos(2)], ["asin(2)", asin(2)], ["asin(-inf)", asin(-inf)], ["inf-inf", inf - inf],
  ["inf*0", inf * 0], ["-(0/0)", -(zero / zero)], ["pow(-1,0.5)", pow(-1, 0.5)], ["fabs(0/0)", fabs(zero / zero)],
  ["inf%2", inf % 2.0], ["sin(inf)", sin(inf)], ["nan+1", nn + 1], ["1-nan", 1 - pn],
];
foreach (s in sources) {
  local v = s[1];
  print(s[0] + ": " + v + " " + v.tostring() + " " + format("%f|%g|%e|%5.1f|%-6g|%s", v, v, v, v, v, v.tostring()) + " ");
  print(v);
  print(format(" %08x\n", castf2i(v)));
}
local names = ["+q", "-q", "+p", "-p"], nans = [pn, nn, pl, nl];
foreach (i, x in nans) {
  local line = names[i] + ":";
  foreach (j, y in nans) {
    local a = x; a -= y;
    local t = {v = x}; t.v *= y;
    line += format(" %s%s +%08x -%08x *%08x /%08x %%%08x -=%08x *=%08x pow%08x atan2%08x", names[i], names[j],
      castf2i(x + y), castf2i(x - y), castf2i(x * y), castf2i(x / y), castf2i(x % y), castf2i(a), castf2i(t.v),
      castf2i(pow(x, y)), castf2i(atan2(x, y)));
  }
  print(line + "\n");
}
local b = blob(8);
b.writen(0x7f800001, 'i'); b.writen(0xff812345, 'i'); b.seek(0);
print(format("quieted: %08x %08x %08x %08x\n", castf2i(casti2f(0x7f800001)), castf2i(casti2f(0xff800001)),
  castf2i(b.readn('f')), castf2i(b.readn('f'))));
print(casti2f(0x7f800001) + " " + casti2f(0xff800001) + " " + (nn == nn) + " " + (pn == nn) + "\n");
