// vargv in a function that received no variable arguments (declared without
// "..." or called without extra arguments) fails before the index is looked
// at; with arguments, the index's type and range are checked.
function plain(a) { return vargv[i]; }
function varargs(...) { return vargv[i]; }
foreach (x in [0, -1, 1.5, "x", null]) {
  i <- x;
  try { plain(1); } catch(e) print("plain[" + x + "]: " + e + "\n");
  try { varargs(); } catch(e) print("varargs()[" + x + "]: " + e + "\n");
  try { print("varargs(7, 8)[" + x + "]: " + varargs(7, 8) + "\n"); } catch(e) print("varargs(7, 8)[" + x + "]: " + e + "\n");
}
print("main vargc " + vargc + "\n");
i <- 0;
plain(1);
