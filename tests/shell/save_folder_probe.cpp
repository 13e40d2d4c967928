// Prints where this copy of the program would keep its saves.
#include <cstdio>

#include "shell/save_folder.h"

int main() {
  std::fputs(save_path("").c_str(), stdout);
  return 0;
}
