#pragma once
// A command line taken apart into a program and its arguments, as the POSIX shell quotes them but
// without running a shell: blanks separate words; single quotes keep everything up to the next
// one; double quotes keep blanks, with a backslash before '"', '\' or '$' standing for that
// character; outside quotes a backslash keeps the next character. Nothing is expanded. An
// unclosed quote runs to the end of the line. Any thread.
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

std::vector<std::wstring> SplitCommandLine(std::wstring_view line);

}  // namespace vexo
