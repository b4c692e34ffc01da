// Writes one machine setting: Keysow -K<name> -P<value>.
#include <iostream>

#include "installer/Helpers.h"

int main(int argc, char** argv) { return vexo::installer::KeysowMain({argv, argv + argc}, std::cerr); }
