// An uncaught error 40 calls deep: every frame is listed.
function down(n) { if (n == 0) throw "bottom"; return down(n - 1) + 1; }
down(40);
