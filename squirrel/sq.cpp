// sq.cpp - command-line interpreter: runs one script file.
#include <cstdio>

#include "squirrel.h"

int main(int argc, char** argv) {
  std::fprintf(stderr, "usage: sq FILE\n");
  return 1;
}
