// Writes to the file named by VEXO_CHILD_RECORD one line per argument ("arg:"), then
// "handoff:" with the hand-off's bytes in hex (or "handoff: none"), "fd3:" open or closed after
// the hand-off was taken, and "env:" whether its variable is still set. With VEXO_CHILD_BLANK set
// it first blanks every argument that begins with "-w" after those two characters and records its
// own command line as the process list reads it ("cmdline:", NULs as "|"). With VEXO_CHILD_STDIN
// set it also reads its standard input to the end and records it ("stdin:" in hex). With
// VEXO_CHILD_REPLACE set, the first argument counts restarts still to come: each image appends one
// line ("pid ppid sid | arguments | hand-off | descriptor left by the image before: open or
// closed"), then opens an inheritable descriptor and replaces itself with one restart less.
#include <fcntl.h>
#include <unistd.h>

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
  if (std::getenv("VEXO_CHILD_REPLACE") && argc >= 2) {
    const int left = std::atoi(argv[1]);
    const int before = argc >= 3 ? std::atoi(argv[2]) : -1;
    const char* left_behind = before < 0 ? "-" : ::fcntl(before, F_GETFD) != -1 ? "open" : "closed";
    {
      std::ofstream line(record, std::ios::binary | std::ios::app);
      line << ::getpid() << ' ' << ::getppid() << ' ' << ::getsid(0) << " |";
      for (int i = 1; i < argc; ++i) line << ' ' << argv[i];
      line << " | " << (handoff ? *handoff : std::string("none")) << " | "
           << left_behind << "\n";
    }
    if (left <= 0) return 0;
    const int leak = ::open("/dev/null", O_RDONLY);
    const std::string round = "round " + std::to_string(left);
    vexo::ReplaceProgram(vexo::OwnProgramPath(), {std::to_string(left - 1), std::to_string(leak)}, round);
    return 3;
  }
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
