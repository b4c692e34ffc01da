// Opens the cloud server's organisation page in the desktop's browser.
#include <iostream>

#include "installer/Helpers.h"
#include "platform/process/DocumentOpener.h"

int main() { return vexo::installer::SkyrelayMain(vexo::DocumentOpenerPath(), std::cerr); }
