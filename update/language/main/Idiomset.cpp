// Applies the interface language of the machine setting through the update service.
#include <iostream>

#include "platform/paths/Paths.h"
#include "update/language/Idiomset.h"

int main() {
  return vexo::glossan::IdiomsetMain(vexo::glossan::BusConnector(), vexo::ProgramDir(), std::cout);
}
