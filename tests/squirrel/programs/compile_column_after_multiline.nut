// After a block comment or a verbatim string over several lines, columns
// count on from where the line began.
print("never\n");
/* one
   two */ local a = @"ab
c""d
ef" b;
