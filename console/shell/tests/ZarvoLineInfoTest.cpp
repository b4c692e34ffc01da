/*
 * Checks how command line arguments become ZarvoLineValues and how lines are built again from
 * arguments or values. Parsing tries whole two-letter words first, then single-letter switches
 * with their value attached, and keeps whatever it does not know. The password gets separate
 * treatment throughout: it may come from a callback instead of the line, it is cut out of the line
 * meant for the log, and it is not carried over into a restart.
 */
#include "console/shell/ZarvoLineInfo.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::wstring>;

// A word counts only when it is the entire argument: /sb sets key 32, while -sbx matches no word
// and falls back to its first letter, the flag s. Without a key word talkKey stays 162.
TEST(ZarvoLineInfo, TwoLetterWordsComeBeforeTheFirstLetter) {
  struct Case {
    const char* name;
    Args args;
    int talkKey;
    bool compact;
    bool extended;
  };
  const Case cases[] = {
      {"none", {}, 162, false, false},
      {"LS in capitals is left Shift", {L"-LS"}, 160, false, false},
      {"sb is space, not the flag s", {L"/sb"}, 32, false, false},
      {"s alone is the flag", {L"-s"}, 162, true, false},
      {"s with more is still the flag", {L"-sbx"}, 162, true, false},
      {"rc", {L"-rc"}, 163, false, false},
      {"rs", {L"-Rs"}, 161, false, false},
      {"nn", {L"-nn"}, 96, false, false},
      {"el is a word, e is not", {L"-El"}, 162, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZarvoLineValues v = ParseZarvoLine(c.args);
    EXPECT_EQ(v.talkKey, c.talkKey);
    EXPECT_EQ(v.compact, c.compact);
    EXPECT_EQ(v.extendedPanels, c.extended);
  }
}

// Quotes around a value and blanks after it are removed, so -d12;15 with two trailing blanks gives
// 12;15. Arguments that are no known switch, such as file.txt and -x, are kept unchanged and in
// order in others.
TEST(ZarvoLineInfo, ValuesFollowTheirLetterInEitherCase) {
  const ZarvoLineValues v =
      ParseZarvoLine({L"-uIvan", L"/R\"Дом 2\"", L"-fNight", L"-W\"a b\"", L"-d12;15  ", L"-z255:0:0;",
                      L"-chost:1", L"-q", L"-e", L"-G", L"file.txt", L"-x"});
  EXPECT_EQ(v.user, L"Ivan");
  EXPECT_EQ(v.connection, L"Дом 2");
  EXPECT_EQ(v.profile, L"Night");
  EXPECT_EQ(v.password, L"a b");
  EXPECT_EQ(v.dynamics, L"12;15");
  EXPECT_EQ(v.colours, L"255:0:0;");
  EXPECT_EQ(v.cloud, L"host:1");
  EXPECT_TRUE(v.quiet);
  EXPECT_TRUE(v.newDinamics);
  EXPECT_TRUE(v.directGGSButton);
  EXPECT_FALSE(v.bigPanelLift);
  EXPECT_EQ(v.others, (std::vector<std::wstring>{L"file.txt", L"-x"}));
}

// A password switch without a value takes the line handed over; one with a value never asks.
TEST(ZarvoLineInfo, APasswordSwitchWithoutAValueTakesTheLineHandedOver) {
  struct Case {
    const char* name;
    Args args;
    std::optional<std::wstring> line;
    std::wstring password;
    bool given;
    int asked;
  };
  const Case cases[] = {
      {"bare switch takes the line", {L"-uIvan", L"-w"}, L"pa ss", L"pa ss", true, 1},
      {"slash and capital", {L"/W"}, L"x", L"x", true, 1},
      {"no line: empty, still connects by itself", {L"-w"}, std::nullopt, L"", true, 1},
      {"a value wins and nothing is read", {L"-wS3cr"}, L"other", L"S3cr", true, 0},
      {"no switch reads nothing", {L"-uIvan"}, L"other", L"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    // Counting the calls matters as much as the value: the source must be asked once for a bare
    // switch and otherwise not at all.
    const ZarvoLineValues v = ParseZarvoLine(c.args, [&] {
      ++asked;
      return c.line;
    });
    EXPECT_EQ(v.password, c.password);
    EXPECT_EQ(v.passwordGiven, c.given);
    EXPECT_EQ(asked, c.asked);
  }
  // Without a line source the bare switch keeps an empty password.
  EXPECT_EQ(ParseZarvoLine({L"-w"}).password, L"");
}

// The argument needs one leading dash or slash with w or W directly after it; anything may follow.
// So -wl is a password of "l", while -uw and --w are not password switches.
TEST(IsPasswordSwitch, NamesEveryFormOfThePasswordSwitchAndNothingElse) {
  for (const wchar_t* arg : {L"-w", L"-wS3cr", L"/w", L"-W\"a b\"", L"-wl"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(arg)));
    EXPECT_TRUE(IsPasswordSwitch(arg));
  }
  for (const wchar_t* arg : {L"w", L"-", L"-uw", L"x-w", L"--w", L""}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(arg)));
    EXPECT_FALSE(IsPasswordSwitch(arg));
  }
}

// The whole argument is replaced by a single dash, so blanks or quotes inside the password cannot
// leave a piece of it behind, and the log still shows that a switch stood there. Other arguments
// stay readable and are quoted if they contain blanks.
TEST(LoggedCommandLine, NoByteOfThePasswordReachesTheLog) {
  struct Case {
    const char* name;
    Args args;
    std::wstring want;
  };
  const Case cases[] = {
      {"before a user switch", {L"-wS3cr", L"-uIvan"}, L"- -uIvan"},
      {"at the end", {L"-uIvan", L"-wS3cr"}, L"-uIvan -"},
      {"slash", {L"/wS3cr"}, L"-"},
      {"capital", {L"-WS3cr"}, L"-"},
      {"quoted with blanks", {L"-w\"S3 cr\"", L"-q"}, L"- -q"},
      {"blanks after the shell took the quotes", {L"-wS3 cr", L"-q"}, L"- -q"},
      {"other values with blanks are quoted", {L"-rДом 2"}, L"\"-rДом 2\""},
      {"a word starting with w is no word", {L"-wl"}, L"-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring line = LoggedCommandLine(c.args);
    EXPECT_EQ(line, c.want);
    EXPECT_EQ(line.find(L"S3"), std::wstring::npos);
  }
}

// Switches kept from the old line come first, then user, connection, profile and the quiet flag
// from the identity. An empty identity field produces no switch, so the second case has neither -u
// nor -r although the old line had both.
TEST(RestartArguments, BuildsAFreshLineFromTheParsedValues) {
  ZarvoLineValues v =
      ParseZarvoLine({L"-wOld", L"-uOldUser", L"-rOldConn", L"-q", L"-ls", L"-s", L"-d12;15"});
  struct Case {
    const char* name;
    RestartIdentity identity;
    std::vector<std::wstring> want;
  };
  const Case cases[] = {
      {"the new user replaces the old one, the quiet flag cleared drops -q",
       {L"Петров", L"Conn \"x\" -cEvil", L"", false},
       {L"-ls", L"-s", L"-d12;15", L"-uПетров", L"-rConn \"x\" -cEvil"}},
      {"silenced after start adds -q",
       {L"", L"", L"Night", true},
       {L"-ls", L"-s", L"-d12;15", L"-fNight", L"-q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto args = RestartArguments(v, c.identity);
    EXPECT_EQ(args, c.want);
    for (const auto& a : args) EXPECT_EQ(a.find(L"Old"), std::wstring::npos) << "from the old line";
  }
}

}  // namespace
