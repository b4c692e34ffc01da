// Writes to the file named by VEXO_CHILD_RECORD one line per argument ("arg:"), then
// "handoff:" with the hand-off's bytes in hex (or "handoff: none"), "fd3:" open or closed after
// the hand-off was taken, and "env:" whether its variable is still set. With VEXO_CHILD_BLANK set
// it first blanks every argument that begins with "-w" after those two characters and records its
// own command line as the process list reads it ("cmdline:", NULs as "|"). With VEXO_CHILD_STDIN
// set it also reads its standard input to the end and records it ("stdin:" in hex).
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/process/Process.h"

int main(int argc, char** argv) {
  const char* record = std::getenv("VEXO_CHILD_RECORD");
  if (!record) return 2;
  // Before any file of its own is opened, so that descriptor 3 is still the hand-off's.
  const auto handoff = vexo::TakeHandoff();
  const bool fd3Open = ::fcntl(3, F_GETFD) != -1;
  std::ofstream out(std::string(record) + ".tmp", std::ios::binary);
  if (std::getenv("VEXO_CHILD_BLANK")) {
    for (int i = 1; i < argc; ++i)
      if (std::string_view(argv[i]).substr(0, 2) == "-w") vexo::BlankArgument(argv[i], 2);
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string shown((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    for (char& c : shown)
      if (c == '\0') c = '|';
    out << "cmdline:" << shown << "\n";
  }
  for (int i = 1; i < argc; ++i) out << "arg:" << argv[i] << "\n";
  if (handoff) {
    out << "handoff:";
    for (unsigned char c : *handoff) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", c);
      out << hex;
    }
    out << "\n";
  } else {
    out << "handoff: none\n";
  }
  if (std::getenv("VEXO_CHILD_STDIN")) {
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    out << "stdin:";
    for (unsigned char c : input) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", c);
      out << hex;
    }
    out << "\n";
  }
  out << "fd3:" << (fd3Open ? "open" : "closed") << "\n";
  out << "env:" << (std::getenv(vexo::kHandoffFdVariable) ? "set" : "unset") << "\n";
  out.close();
  std::rename((std::string(record) + ".tmp").c_str(), record);
  return 0;
}
