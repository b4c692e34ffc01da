// Tells the tray update runner on the session bus to close, after the software was removed.
#include <iostream>

#include "installer/Helpers.h"

int main(int argc, char** argv) {
  return vexo::installer::HaltallMain({argv + 1, argv + argc}, [] { return vexo::ipc::Bus::Session(); }, std::cout,
                                      std::cerr);
}
