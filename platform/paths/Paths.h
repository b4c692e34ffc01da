#pragma once
// Where the programs find their folders. VEXO_HOME moves the per-user data (default
// $XDG_DATA_HOME/VEXO, else ~/.local/share/VEXO, the home taken from the user database where HOME
// is unset) and VEXO_MACHINE the machine-wide hive (default
// /etc/VEXO); tests point both at temporary folders. VEXO_PROGRAM_DIR overrides the program folder.
#include <filesystem>

namespace vexo {

std::filesystem::path ProgramDir();
std::filesystem::path UserDataDir();
std::filesystem::path MachineDir();

}  // namespace vexo
