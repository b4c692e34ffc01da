/*
 * Checks the decisions taken while the console starts: the notice about an unusual folder, loading
 * the translated texts, and two small calculations of a height and a time. The language tests
 * write a library file into a temporary folder, load it for a given program version and then look
 * up a text to see which language answers. What would be logged or shown is collected in two
 * lists. The loaded module is shared by the whole process, so the fixture resets it after each
 * test.
 */
#include "console/shell/Startup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/AtomicFile.h"
#include "platform/resources/LangLib.h"
#include "platform/resources/Resources.h"
#include "platform/testsupport/TempDir.h"

namespace {

// Only the last folder name counts, in any letter case and with or without a trailing slash. It
// must match as a whole: Zarvo2 still brings the notice.
TEST(NonStandardFolderNotice, NamesTheFolderUnlessItIsOneOfTheThree) {
  struct Case {
    const char* name;
    std::filesystem::path dir;
    bool notice;
  };
  const Case cases[] = {
      {"debug in lower case", "/opt/x/debug", false},
      {"Release", "/opt/x/Release/", false},
      {"ZARVO", "/opt/ZARVO", false},
      {"Bin", "/opt/x/Bin", true},
      {"Zarvo2", "/opt/Zarvo2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto notice = NonStandardFolderNotice(c.dir);
    ASSERT_EQ(notice.has_value(), c.notice);
    if (c.notice) {
      EXPECT_EQ(*notice, L"Программа запущена из нестандартной папки " + c.dir.wstring());
    }
  }
}

class LanguageLibrary : public ::testing::Test {
 protected:
  // Without this, texts loaded by one test would still answer LoadResString in the next.
  void TearDown() override { vexo::SetResourceModule(nullptr); }
  StartupReport Report() {
    return {[this](const std::wstring& t) { m_logged.push_back(t); },
            [this](const std::wstring& t) { m_shown.push_back(t); }};
  }
  bool Load(const std::string& bytes) {
    const auto file = m_dir / "ZarvoRC";
    EXPECT_TRUE(vexo::WriteFileAtomically(file, bytes));
    return LoadLanguageLibrary(file, {5, 2, 7, 1}, Report());
  }
  vexo::test::TempDir m_dir;
  std::vector<std::wstring> m_logged, m_shown;
};

const vexo::StringTable kTranslated = {{34359, L"Started from an unusual folder"}};

TEST_F(LanguageLibrary, SameMajorAndMinorLoadsWhateverTheBuild) {
  EXPECT_TRUE(Load(vexo::WriteLangLib({5, 2, 99, 3}, kTranslated)));
  EXPECT_EQ(vexo::LoadResString(34359), L"Started from an unusual folder");
  EXPECT_TRUE(m_logged.empty());
  EXPECT_TRUE(m_shown.empty());
}

// 5.3 against 5.2 is refused: the same sentence is logged and shown, and the built-in text keeps
// answering.
TEST_F(LanguageLibrary, AnotherMinorIsRefusedAndShown) {
  EXPECT_FALSE(Load(vexo::WriteLangLib({5, 3, 7, 1}, kTranslated)));
  EXPECT_EQ(vexo::LoadResString(34359), L"Программа запущена из нестандартной папки");
  EXPECT_EQ(m_logged, std::vector<std::wstring>{L"Version of ZarvoRC.dll is bad"});
  EXPECT_EQ(m_shown, m_logged);
}

// The sound file carries a matching 5.2, so the last two rows are refused for their damage and not
// for their version. These are reported once to each list, while bytes without a version stamp are
// turned down silently.
TEST_F(LanguageLibrary, BadFilesLeaveTheOwnTexts) {
  const std::string good = vexo::WriteLangLib({5, 2, 0, 0}, kTranslated);
  struct Case {
    const char* name;
    std::string bytes;
    bool reported;
  };
  std::string lying = good;
  lying[20] = '\x7f';  // the first text's length
  const Case cases[] = {
      {"no stamp", "MZ\x90", false},
      {"empty", "", false},
      {"cut short", good.substr(0, good.size() - 3), true},
      {"lying length", lying, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so reports of the previous row would otherwise be counted again.
    m_logged.clear();
    m_shown.clear();
    EXPECT_FALSE(Load(c.bytes));
    EXPECT_EQ(vexo::LoadResString(34359), L"Программа запущена из нестандартной папки");
    EXPECT_EQ(m_logged.size(), c.reported ? 1u : 0u);
    EXPECT_EQ(m_shown.size(), c.reported ? 1u : 0u);
  }
}

TEST_F(LanguageLibrary, NoFileSaysNothing) {
  EXPECT_FALSE(LoadLanguageLibrary(m_dir / "ZarvoRC", {5, 2, 0, 0}, Report()));
  EXPECT_TRUE(m_logged.empty());
  EXPECT_TRUE(m_shown.empty());
}

// Within 96 to 288 the height is 18 * dpi / 96, rounded to the nearest: 120 gives 22.5 and so 23,
// 100 gives 18.75 and so 19. Outside that range it falls back to 18 and is not clamped: 300 gives
// 18, not 54.
TEST(TabStripHeight, ScalesWithThePixelsPerInchWithinTheirRange) {
  struct Case {
    int dpi;
    int want;
  };
  const Case cases[] = {{96, 18}, {120, 23}, {72, 18}, {300, 18}, {288, 54}, {95, 18}, {144, 27}, {100, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(TabStripHeight(c.dpi), c.want);
  }
}

// The argument is in seconds; 0 stands for no time-out and is replaced by 600 seconds.
TEST(InfoMsgMilliseconds, NoTimeOutMeansTenMinutes) {
  EXPECT_EQ(InfoMsgMilliseconds(0), 600000);
  EXPECT_EQ(InfoMsgMilliseconds(2), 2000);
}

}  // namespace
