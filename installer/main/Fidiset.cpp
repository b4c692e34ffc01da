// Runs the USB-serial driver package's installer from this program's folder.
#include <iostream>

#include "installer/Helpers.h"
#include "platform/paths/Paths.h"

int main(int argc, char** argv) {
  return vexo::installer::FidisetMain({argv + 1, argv + argc}, vexo::ProgramDir(), std::cerr);
}
