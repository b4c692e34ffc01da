/*
 * Tests the texts behind the update errors, the stored language and the notify call. Error texts
 * are built from LoadResText, where a table given to SetResourceModule goes before the built-in
 * one. The language tests write a hive file into a temporary folder named by VEXO_MACHINE and let
 * ReadLanguage and WriteLanguage work on it. Table and variable hold for the whole process, so a
 * test sets them before it calls the code it checks.
 */
#include "update/service/lib/ErrorUPD.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/environment/Environment.h"
#include "platform/profile/Profile.h"
#include "platform/resources/Resources.h"
#include "platform/testsupport/TempDir.h"
#include "update/service/lib/Language.h"

namespace vexo::renovo {
namespace {

// A language library's table in front of the built-in one, taken away again at the end.
class ResourceModule {
 public:
  // The destructor clears the table and does not bring back an earlier one, so a guard must be a
  // named local and two of them must not be nested.
  explicit ResourceModule(StringTable table) {
    SetResourceModule(std::make_shared<StringTable>(std::move(table)));
  }
  ~ResourceModule() { SetResourceModule(nullptr); }
};

TEST(LibTexts, MissingStringsGiveTheirNumberAndTheFormsFallBackToTheBuiltInFormats) {
  EXPECT_EQ(LoadResText(str::kNeedsUpdate), L"Нужно обновить: ");
  // 1120 follows the library's first block of texts; the tools' texts share the numbers around it.
  EXPECT_EQ(LoadResText(1120), L"S1120");
  EXPECT_EQ(LoadResText(2113), L"S2113");  // past its last text

  // The call takes the element before the attribute, but the text names the attribute first:
  // HourStart, then Renovo.
  const ErrorUPD attribute = XmlAttributeError(str::kRead, 7, L"Renovo", L"HourStart");
  EXPECT_EQ(attribute.Text(), L"Error read parameters HourStart elements Renovo");
  EXPECT_EQ(attribute.Code(), 7);
  EXPECT_EQ(XmlElementError(str::kCreate, 0, L"File").Text(), L"Error create elements File");
  EXPECT_EQ(XmlError(1120, 0).Text(), L"S1120");

  // A language library with its own texts.
  {
    ResourceModule module(
        {{str::kRead, L"Ошибка чтения"}, {str::kAttributeFormat, L"%s атрибута %s элемента %s"}});
    EXPECT_EQ(XmlAttributeError(str::kRead, 0, L"Part", L"Len").Text(),
              L"Ошибка чтения атрибута Len элемента Part");
  }
}

TEST(LibTexts, TextsAreCutToTheirBuffers) {
  // The 300 characters are below the 1023 that LoadResText lets through, so the cut to 255 happens
  // in the error text itself.
  ResourceModule module({{4000, std::wstring(2000, L'a')}, {str::kRead, std::wstring(300, L'r')}});
  EXPECT_EQ(LoadResText(4000).size(), 1023u);
  EXPECT_EQ(XmlError(str::kRead, 0).Text().size(), 255u);
}

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { SetEnvironmentValue("VEXO_MACHINE", m_dir.Path().string()); }
  void WriteHive(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next read, and each call replaces the previous hive.
    std::ofstream(ProfileStore::HivePath(Hive::Machine), std::ios::binary) << text;
  }
  test::TempDir m_dir;
};

TEST_F(LanguageTest, ReadsTheFirstValueNamedLanguageInAnyCase) {
  struct Case {
    const char* name;
    std::string hive;
    bool found;
    const wchar_t* language;
  };
  // A name of 80 characters ends the search before Language is reached; substr(1) leaves 79, which
  // the search passes. The data limit works alike: 80 characters and their ending zero take 81 * 2
  // = 162 bytes.
  const std::string longName(80, 'N');
  const Case cases[] = {
      {"exact name", "[VEXO]\nLanguage=text:RUS\n", true, L"RUS"},
      {"lower case name, blanks around", "[vexo]\nlanguage=text:\\s ENU\\t\\s\n", true, L"ENU"},
      {"after other values", "[VEXO]\nPath=text:/opt\nCount=number:7\nLANGUAGE=text:UKR\n", true, L"UKR"},
      {"no value", "[VEXO]\nPath=text:/opt\n", false, L"ENU"},
      {"no key", "[Other]\nLanguage=text:RUS\n", false, L"ENU"},
      {"no hive", "", false, L"ENU"},
      {"an 80-character name before it", "[VEXO]\n" + longName + "=text:x\nLanguage=text:RUS\n", false,
       L"ENU"},
      {"a 79-character name before it", "[VEXO]\n" + longName.substr(1) + "=text:x\nLanguage=text:RUS\n",
       true, L"RUS"},
      {"data of 162 bytes before it", "[VEXO]\nA=text:" + std::string(80, 'd') + "\nLanguage=text:RUS\n",
       false, L"ENU"},
      {"data up to its first zero", "[VEXO]\nLanguage=binary:52 00 55 00 00 00 53 00\n", true, L"RU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHive(c.hive);
    // Starting from ENU shows that a failed read leaves the caller's language as it was.
    std::wstring language = L"ENU";
    EXPECT_EQ(ReadLanguage(language), c.found);
    EXPECT_EQ(language, c.language);
  }
}

TEST_F(LanguageTest, WriteLanguageStoresTheTextEvenWhenEmpty) {
  // The old value has a lower-case name. Since the first match in any case wins, WriteLanguage
  // must replace it; a second value behind it would still read as RUS.
  WriteHive("[VEXO]\nPath=text:/opt\nlanguage=text:RUS\n");
  ASSERT_TRUE(WriteLanguage(L"UKR"));
  std::wstring language = L"ENU";
  ASSERT_TRUE(ReadLanguage(language));
  EXPECT_EQ(language, L"UKR");

  // An empty text is stored as a value and does not remove it, so the read below succeeds and
  // clears ENU.
  ASSERT_TRUE(WriteLanguage(L""));
  const ProfileStore store = ProfileStore::Open(Hive::Machine);
  EXPECT_EQ(store.Get(L"VEXO", L"Language"), std::optional<ProfileValue>(std::wstring()));
  EXPECT_EQ(store.GetText(L"VEXO", L"Path"), L"/opt");
  language = L"ENU";
  EXPECT_TRUE(ReadLanguage(language));
  EXPECT_EQ(language, L"");
}

TEST_F(LanguageTest, WriteLanguageFailsWhenTheHiveCannotBeWritten) {
  SetEnvironmentValue("VEXO_MACHINE", (m_dir.Path() / "missing" / "deeper").string());
  // A plain file in the place of the parent folder makes the hive's folder impossible to create,
  // even for root.
  std::ofstream(m_dir.Path() / "missing") << "a file where a folder should be";
  EXPECT_FALSE(WriteLanguage(L"RUS"));
}

TEST(NotifyService, WithoutTextsItOnlyReleasesAndSucceeds) {
  EXPECT_TRUE(NotifyService(L"", L""));
  EXPECT_FALSE(NotifyService(L"Renovo", L"Обновление завершено"));
}

}  // namespace
}  // namespace vexo::renovo
