// An uncaught ordinary error 150 calls deep: every frame is listed, as long
// as the reference lists them; only errors it never survives are shortened.
function down(n) { if (n == 0) throw "bottom"; return down(n - 1) + 1; }
down(150);
