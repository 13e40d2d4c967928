// An error inside a statement spread over several lines is reported at the
// line the statement starts on.
function f(a, b) { return a + b; }
function g() {
  local total = f(1,
    f(2,
      1.0 & 1));
  return total;
}
g();
