#include "platform/process/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitCommandLine, QuotesKeepBlanksAndNothingIsExpanded) {
  using Words = std::vector<std::wstring>;
  struct Case {
    const char* name;
    std::wstring line;
    Words want;
  } const cases[] = {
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

}  // namespace
