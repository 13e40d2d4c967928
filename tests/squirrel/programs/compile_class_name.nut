// An invalid class name is reported once the name expression is read.
print("never\n");
class null {
}
