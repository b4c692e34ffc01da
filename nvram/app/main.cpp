// Melvik, the NVRAM tool of one lift unit.
#include "nvram/app/MelvikProgram.h"

int main(int argc, char** argv) { return vexo::nvram::RunMelvik(argc, argv); }
