/*
 * Checks the two ways a command line is cut into words, each with a table of lines and the words
 * wanted from them. The first table takes single quotes and backslash escapes as quoting. The
 * second follows the Windows rules, where a backslash has a special meaning just before a quote
 * and the first word, the program's name, is read by rules of its own.
 */
#include "platform/process/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::wstring>;
struct Case {
  const char* name;
  std::wstring line;
  Words want;
};

TEST(SplitCommandLine, QuotesKeepBlanksAndNothingIsExpanded) {
  const Case cases[] = {
      {"blanks and tabs separate", L"  vlc\t-f   rtsp://cam ", {L"vlc", L"-f", L"rtsp://cam"}},
      {"double quotes keep blanks", L"player \"a b\" c", {L"player", L"a b", L"c"}},
      {"single quotes keep backslashes", L"p 'a\\ b'", {L"p", L"a\\ b"}},
      {"escaped quote inside double quotes", L"p \"say \\\"hi\\\"\"", {L"p", L"say \"hi\""}},
      {"backslash keeps a blank outside quotes", L"p a\\ b", {L"p", L"a b"}},
      {"quotes join with their word", L"p --url=\"x y\"z", {L"p", L"--url=x yz"}},
      {"an empty pair is an argument", L"p \"\" q", {L"p", L"", L"q"}},
      {"no shell: separators and dollars stay", L"p ; rm $HOME `x`", {L"p", L";", L"rm", L"$HOME", L"`x`"}},
      {"an unclosed quote runs to the end", L"p \"a b", {L"p", L"a b"}},
      {"nothing", L"   ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::SplitCommandLine(c.line), c.want);
  }
}

// In C:\dir\" x the backslash before the quote stays in the name, while in the argument a\"b it
// goes and leaves the quote. Pairs before a quote are halved: a\\"b c" gives a\b c, with the quote
// opening.
TEST(SplitWindowsCommandLine, FollowsTheStartUpCodesRulesForNameAndArguments) {
  const Case cases[] = {
      {"a quoted program and its quoted file", L"\"C:\\Program Files\\v.exe\" \"a b.txt\"",
       {L"C:\\Program Files\\v.exe", L"a b.txt"}},
      {"the name keeps its backslashes", L"C:\\dir\\\" x", {L"C:\\dir\\\"", L"x"}},
      {"blanks and tabs separate", L"  p\t a   b ", {L"p", L"a", L"b"}},
      {"backslashes before no quote are literal", L"p a\\\\b\\", {L"p", L"a\\\\b\\"}},
      {"a pair before a quote gives one and the quote opens", L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},
      {"an odd one makes the quote literal", L"p a\\\"b", {L"p", L"a\"b"}},
      {"two quotes inside quotes give one", L"p \"a\"\"b\"", {L"p", L"a\"b"}},
      {"an empty pair is an argument", L"p \"\" q", {L"p", L"", L"q"}},
      {"no shell: separators and dollars stay", L"p ; rm $HOME", {L"p", L";", L"rm", L"$HOME"}},
      {"an unclosed quote runs to the end", L"p \"a b", {L"p", L"a b"}},
      {"an unclosed quoted name", L"\"p q", {L"p q"}},
      {"nothing", L"  ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::SplitWindowsCommandLine(c.line), c.want);
  }
}

}  // namespace
