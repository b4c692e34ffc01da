#pragma once
// The form generator's run: the command line, the language library, and the driver that strings
// the pages of a form together over the records of the data file. Exit code 0 when the run
// reached its end, 1 when it stopped on an error (no output, no input, a page that does not load,
// an output past its limit).
#include <string>
#include <vector>

#include "printforms/generator/KolumRun.h"

// Switches -a -b -f -i -o -p -w, a letter in either case with its value glued to it; anything else
// is ignored, a later switch replaces an earlier one.
KolumSettings ParseKolumSwitches(const std::vector<std::wstring>& args);
int GenerateForm(KolumRun& run);

// The print forms' language library "Pelmora" beside the program, used for the texts when it is as
// new as the program or newer; an older one is left unused (Formex says so, Kolum stays silent), a
// file without the stamp is passed over.
enum class LangLibLoad { kNone, kOlder, kLoaded };
LangLibLoad LoadLanguageLibrary(const std::filesystem::path& programDir);
int KolumMain(int argc, char** argv);
