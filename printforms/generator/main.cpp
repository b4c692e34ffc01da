/*
 * Hands the command line to KolumMain and returns its exit code.
 */
#include "printforms/generator/GenerateForm.h"

int main(int argc, char** argv) { return KolumMain(argc, argv); }
