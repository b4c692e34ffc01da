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

namespace vexo {

// A command line taken apart as a Windows program's start-up code does it, for lines written for
// that system (an installer's): the program's name runs to the first blank or, when it opens with
// a double quote, to the next one, backslashes kept; after it, blanks separate words, double quotes
// keep blanks, "" inside quotes stands for one quote, and backslashes are literal except before a
// quote, where each pair gives one backslash and an odd one left over makes the quote literal.
// Nothing is expanded and no shell is involved. Any thread.
std::vector<std::wstring> SplitWindowsCommandLine(std::wstring_view line);

}  // namespace vexo
