// Starts the program of a command line after installing, without waiting for it.
#include <iostream>

#include "installer/Helpers.h"
#include "platform/paths/Paths.h"

int main(int argc, char** argv) {
  return vexo::installer::LaunchetMain({argv + 1, argv + argc}, vexo::ProgramDir(), std::cerr);
}
