// ledgora: the desktop program.
#include <cstring>
#include <iostream>

#include "app/version.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "ledgora " << ledgora::kVersion << '\n';
    return 0;
  }
  std::cout << "ledgora " << ledgora::kVersion << '\n';
  return 0;
}
