/*
 * Checks that strings written through AppProfile land in a hive file as text values under
 * VEXO\program\section, and come back from there or give way to the caller's default. AppProfile
 * and ProfileStore work on the same file here, so what one of them writes is checked through the
 * other. The tests share a path in a temporary folder, except the last, which lets VEXO_HOME
 * choose the user hive.
 */
#include "platform/profile/AppProfile.h"

#include <gtest/gtest.h>

#include "platform/environment/Environment.h"
#include "platform/files/AtomicFile.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;
using namespace vexo;

namespace {

class AppProfileTest : public ::testing::Test {
 protected:
  vexo::test::TempDir m_temp;
  // Declared after m_temp because members are initialised in that order and the path is built from
  // it. The tests do not make the folder "user" first, so a first write has to succeed without it.
  fs::path m_file = m_temp / "user" / "Profile.txt";
};

}  // namespace

TEST_F(AppProfileTest, SectionsAreKeysUnderTheProgramsKey) {
  AppProfile profile(L"Zarvo", m_file);
  ASSERT_TRUE(profile.WriteProfileString(L"Settings", L"ErrPos", L"300,200,10,20"));
  ProfileStore store(m_file);
  EXPECT_EQ(store.GetText(L"VEXO\\Zarvo\\Settings", L"ErrPos"), L"300,200,10,20");
  // Another program's section of the same name is its own.
  EXPECT_EQ(AppProfile(L"Melvik", m_file).GetProfileString(L"Settings", L"ErrPos", L"none"), L"none");
}

TEST_F(AppProfileTest, ReadsWhatIsThereOrTheDefault) {
  ProfileStore store(m_file);
  ASSERT_TRUE(store.SetText(L"vexo\\zarvo\\settings", L"errpos", L"1,2,3,4"));
  ASSERT_TRUE(store.SetText(L"VEXO\\Zarvo\\Settings", L"Empty", L""));
  ASSERT_TRUE(store.SetNumber(L"VEXO\\Zarvo\\Settings", L"Number", 7));
  const AppProfile profile(L"Zarvo", m_file);
  struct Row {
    const char* name;
    const wchar_t* entry;
    std::wstring want;
  } rows[] = {
      {"other_letter_case", L"ErrPos", L"1,2,3,4"},
      {"empty_text_is_a_value", L"Empty", L""},
      {"a_number_is_no_text", L"Number", L"default"},
      {"absent", L"TreeUsersPos", L"default"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(profile.GetProfileString(L"Settings", r.entry, L"default"), r.want);
  }
}

TEST_F(AppProfileTest, EveryCallSeesTheHiveAsItIsNow) {
  // The reader exists before the hive has a file and is not told of the write below, so seeing "a"
  // means that the get itself reads the file again.
  const AppProfile reader(L"Zarvo", m_file);
  AppProfile writer(L"Zarvo", m_file);
  EXPECT_EQ(reader.GetProfileString(L"Param", L"WinRightGroups"), L"");
  ASSERT_TRUE(writer.WriteProfileString(L"Param", L"WinRightGroups", L"a"));
  EXPECT_EQ(reader.GetProfileString(L"Param", L"WinRightGroups"), L"a");
  // A second entry written through another object leaves the first in place.
  ASSERT_TRUE(AppProfile(L"Zarvo", m_file).WriteProfileString(L"Param", L"WidthColRightGroups", L"b"));
  EXPECT_EQ(reader.GetProfileString(L"Param", L"WinRightGroups"), L"a");
}

TEST_F(AppProfileTest, AFailedWriteSaysSo) {
  // A plain file in the folder's place makes the write fail even for root, whom permission bits
  // would not stop.
  ASSERT_TRUE(WriteFileAtomically(m_temp / "user", "not a folder"));
  AppProfile profile(L"Zarvo", m_file);
  EXPECT_FALSE(profile.WriteProfileString(L"Settings", L"ErrPos", L"1,2,3,4"));
  EXPECT_EQ(profile.GetProfileString(L"Settings", L"ErrPos", L"x"), L"x");
}

TEST_F(AppProfileTest, TheProgramsProfileLivesInTheUserHive) {
  // The environment belongs to the whole process, so the old value is kept for the end; an unset
  // variable is removed again rather than set to an empty text.
  const auto old = EnvironmentValue("VEXO_HOME");
  SetEnvironmentValue("VEXO_HOME", (m_temp / "home").string());
  ASSERT_TRUE(AppProfile::Zarvo().WriteProfileString(L"Settings", L"ErrPos", L"5,6,7,8"));
  EXPECT_EQ(ProfileStore::Open(Hive::User).GetText(L"VEXO\\Zarvo\\Settings", L"ErrPos"), L"5,6,7,8");
  if (old)
    SetEnvironmentValue("VEXO_HOME", *old);
  else
    RemoveEnvironmentValue("VEXO_HOME");
}
