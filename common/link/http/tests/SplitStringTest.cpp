/*
 * Checks the splitting with a table for narrow text and one list for wide text, since each
 * overload is an instantiation of its own.
 */
#include "common/link/http/SplitString.h"

#include <gtest/gtest.h>

TEST(SplitString, GivesThePiecesBetweenSeparatorsAndTheRest) {
  struct Case {
    const char* name;
    std::string text;
    std::string separator;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"one blank", "a b", " ", {"a", "b"}},
      {"empty text", "", " ", {}},
      {"no separator in it", "ab", " ", {"ab"}},
      {"ending with the separator", "a b ", " ", {"a", "b", ""}},
      {"only the separator", " ", " ", {"", ""}},
      {"separators side by side", "a  b", " ", {"a", "", "b"}},
      {"two-character separator", "l1\r\nl2\r\n", "\r\n", {"l1", "l2", ""}},
      {"lone CR is no separator", "l1\rl2", "\r\n", {"l1\rl2"}},
      {"empty separator", "ab", "", {"ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts filled, so that a call which does not empty it fails, even for the empty text.
    std::vector<std::string> out{"left over"};
    EXPECT_EQ(SplitString(c.text, c.separator, out), c.want.size());
    EXPECT_EQ(out, c.want);
  }
  std::vector<std::wstring> wide{L"left over"};
  // Two separators give three pieces, the last one empty because the text ends with "^".
  EXPECT_EQ(SplitString(L"Причина 1^Причина 2^", L"^", wide), 3u);
  EXPECT_EQ(wide, (std::vector<std::wstring>{L"Причина 1", L"Причина 2", L""}));
}
