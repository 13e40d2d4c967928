// format(): plain text runs, integer flags/width/precision, the C library's conversions, and its errors
local cases = [
  ["abc", []], ["%%", []], ["x%%y%d z", [5]], ["%5d|%-5d|%05d|%+d|% d", [42, 42, 42, 42, 42]],
  ["%x %X %#x %#o %o", [255, 255, 255, 8, 0]], ["%.3d %8.3d %-8.3x|", [7, -7, 255]],
  ["%c%c", [65, 66]], ["%s|%10s|%-6s|", ["hi", "hi", "hi"]], ["%5.2f %e %g", [3.14159, 12345.678, 0.0001]],
  ["%d %i %u", [-2147483647 - 1, -1, -1]], ["tail text only after %d", [0]], ["%05d:%x:%s", [12, 31, "fizz"]],
  ["%d", []], ["%q", [1]], ["%d", ["s"]], ["%s", [1]], ["%123d", [1]], ["abc%", [1]]
];
foreach (c in cases) {
  local args = [this, c[0]];
  args.extend(c[1]);
  try { print(format.acall(args) + "\n"); } catch (e) { print("error: " + e + "\n"); }
}
