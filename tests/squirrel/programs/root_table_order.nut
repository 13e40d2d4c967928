// The shell's root table: the order of its own keys, and of keys added and
// deleted around them as it grows.
foreach(k, v in getroottable()) print(k + " ");
print("\n");
for(local i = 0; i < 70; i++) {
  getroottable()["z" + i] <- i;
  if(i % 7 == 3) delete getroottable()["z" + (i - 2)];
  if(i == 20 || i == 69) { foreach(k, v in getroottable()) print(k + " "); print("\n"); }
}
