// The new-password dialog's rules: the two fields must agree as typed, each mode writes only its
// own value, what it stores is what the password entry accepts, and a failure stores nothing and
// keeps the dialog. Also the way to it, which asks the settings password while one is set.
#include "console/config/SetPasswLogic.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/users/LocalPassw.h"
#include "console/users/PasswEntry.h"
#include "platform/profile/AppProfile.h"
#include "platform/testsupport/TempDir.h"

namespace {

using Logic = vexo::SetPasswLogic;
using vexo::BoxIcon;
using vexo::testing::FakeBoxes;
using vexo::testing::FakeControls;
namespace passw = vexo::passw;

// The profile lives in a hive file inside a temporary directory, so the tests share no settings
// with each other or with the user.
class SetPasswTest : public ::testing::Test {
 protected:
  SetPasswTest() : m_profile(L"Zarvo", m_dir / "user.hive") {}

  // A key that was never written reads as an empty text, which the tests take to mean that nothing
  // was stored.
  std::wstring Value(std::wstring_view key) const { return m_profile.GetProfileString(passw::kSection, key); }
  // The password entry's own answer: 1 accepted, 2 refused.
  int Entry(int mode, const std::wstring& typed) {
    // The entry shows its refusals through these boxes; here they are swallowed, as only its
    // returned answer matters.
    struct Quiet : vexo::UserBoxes {
      void Message(const std::wstring&, vexo::UserBoxIcon) override {}
      CloseAnswer AskYesNoCancel(const std::wstring&) override { return CloseAnswer::kCancel; }
    } quiet;
    vexo::InpPasswEnv env{&m_profile, {}, &quiet};
    return vexo::InpPasswOnOK(mode, typed, env);
  }
  // Plays one pass of the dialog: open it, type both fields, press OK. Controls and boxes start
  // afresh in each call, so a box count covers that call alone, while the profile carries over
  // from one call to the next. Without a make function the logic produces the stored value itself.
  bool Set(int mode, const std::wstring& first, const std::wstring& second, Logic::MakeValue make = {}) {
    Logic logic(mode, m_profile, std::move(make));
    m_controls = FakeControls();
    m_boxes = FakeBoxes();
    // Init comes before the texts, in the order of a real dialog, so nothing it does to the fields
    // can overwrite what was typed.
    logic.Init(m_controls);
    m_controls.texts[Logic::kNew] = first;
    m_controls.texts[Logic::kRepeat] = second;
    return logic.OnOk(m_controls, m_boxes);
  }

  // Declared before the profile, whose constructor takes its path from it; it is also destroyed
  // after the profile.
  vexo::test::TempDir m_dir;
  vexo::AppProfile m_profile;
  FakeControls m_controls;
  FakeBoxes m_boxes;
};

}  // namespace

TEST_F(SetPasswTest, FieldsThatDifferKeepTheDialogWithBothTexts) {
  struct Case {
    const char* name;
    std::wstring first, second;
  };
  // The two fields are compared exactly as typed, with no folding of case and no trimming, so a
  // trailing blank is a difference too.
  const Case cases[] = {
      {"same letters, other case", L"Пароль", L"пароль"},
      {"latin, other case", L"Secret", L"SECRET"},
      {"one field empty", L"", L"Пароль"},
      {"a trailing blank", L"Пароль", L"Пароль "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Set(0, c.first, c.second));
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, L"Не совпадают значения пароля в разных полях");
    EXPECT_EQ(m_boxes.shown[0].icon, BoxIcon::None);
    // Both texts must survive the refusal, so that the operator can correct one field without
    // typing the other again.
    EXPECT_EQ(m_controls.texts[Logic::kNew], c.first);
    EXPECT_EQ(m_controls.texts[Logic::kRepeat], c.second);
    EXPECT_EQ(Value(passw::kKeyAdmin), L"");
  }
}

TEST_F(SetPasswTest, TheSettingsPasswordIsStoredAsAHashTheEntryChecks) {
  ASSERT_TRUE(Set(0, L"Старый1", L"Старый1"));
  // The first value is kept to show that the second password really replaces it: the old one must
  // be refused afterwards.
  const std::wstring first = Value(passw::kKeyAdmin);
  ASSERT_TRUE(Set(0, L"Новый1", L"Новый1"));
  const std::wstring stored = Value(passw::kKeyAdmin);
  EXPECT_TRUE(m_boxes.shown.empty());
  EXPECT_TRUE(passw::IsStoredForm(stored)) << stored;
  // Two dollar signs split the stored value into three parts.
  EXPECT_EQ(std::count(stored.begin(), stored.end(), L'$'), 2);
  EXPECT_EQ(stored.find(L"Новый1"), std::wstring::npos);
  EXPECT_EQ(Entry(0, L"Новый1"), 1);
  EXPECT_EQ(Entry(0, L"Старый1"), 2);
  // The entry distinguishes case as well, so the same word with a small first letter is refused.
  EXPECT_EQ(Entry(0, L"новый1"), 2);
  EXPECT_NE(first, stored);
  // The same password set twice is stored under another salt.
  ASSERT_TRUE(Set(0, L"Новый1", L"Новый1"));
  // Because of the salt, stored values cannot be compared as texts to see whether two passwords
  // are equal; they have to be checked through the entry or Matches.
  EXPECT_NE(Value(passw::kKeyAdmin), stored);
  EXPECT_EQ(Entry(0, L"Новый1"), 1);
}

TEST_F(SetPasswTest, EachModeWritesOnlyItsOwnValue) {
  struct Case {
    const char* name;
    int mode;
    std::wstring_view key;
    const wchar_t* title;
  };
  // Modes 0 and 1 have a key and a title of their own. Mode 2 shares its key and title with the
  // values outside the range, shown here by 7 and -1.
  const Case cases[] = {
      {"settings", 0, passw::kKeyAdmin, L"Назначение пароля настройки"},
      {"lift switch-on", 1, passw::kKeyOnLift, L"Назначение пароля включения лифта"},
      {"service device", 2, passw::kKeySvetra, L"Назначение пароля сохранения в серв.приборе"},
      {"another mode", 7, passw::kKeySvetra, L"Назначение пароля сохранения в серв.приборе"},
      {"a negative mode", -1, passw::kKeySvetra, L"Назначение пароля сохранения в серв.приборе"},
  };
  // The default's key is in the list although no case writes it, so a write that strayed there
  // would be noticed.
  const std::wstring_view keys[] = {passw::kKeyAdmin, passw::kKeyOnLift, passw::kKeySvetra,
                                    passw::kKeyDefault};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The four values are put back before each case, so a password stored by the previous case
    // cannot pass for one written by this one.
    for (const auto key : keys) ASSERT_TRUE(m_profile.WriteProfileString(passw::kSection, key, L"прежнее"));
    EXPECT_EQ(Logic(c.mode, m_profile).Title(), c.title);
    ASSERT_TRUE(Set(c.mode, L"Ключ", L"Ключ"));
    for (const auto key : keys) {
      // The written key is checked with Matches, since its salted text differs on each run; the
      // others must still hold the placeholder to the letter.
      if (key == c.key)
        EXPECT_TRUE(passw::Matches(L"Ключ", Value(key)));
      else
        EXPECT_EQ(Value(key), L"прежнее") << std::string(key.begin(), key.end());
    }
  }
}

TEST_F(SetPasswTest, TwoEmptyFieldsStoreTheEmptyPassword) {
  ASSERT_TRUE(Set(1, L"", L""));
  // An empty password is stored in the hashed form like any other and not as an empty text, which
  // would read as no password set. The entry then accepts empty input and refuses a single blank.
  EXPECT_TRUE(passw::IsStoredForm(Value(passw::kKeyOnLift)));
  EXPECT_EQ(Entry(1, L""), 1);
  EXPECT_EQ(Entry(1, L" "), 2);
}

TEST_F(SetPasswTest, NoSaltOrNoHashStoresNothingAndSaysSo) {
  ASSERT_TRUE(Set(0, L"Прежний", L"Прежний"));
  // The value stored by a normal pass, against which each failed attempt is compared.
  const std::wstring before = Value(passw::kKeyAdmin);
  struct Case {
    const char* name;
    Logic::MakeValue make;
  };
  // Three ways for the making of the value to go wrong: nothing returned, the plain password
  // returned unhashed, and an empty text. The last two do return something, so the logic has to
  // check the form of the value before it writes it.
  const Case cases[] = {
      {"no value made", [](std::wstring_view) { return std::optional<std::wstring>(); }},
      {"the password itself",
       [](std::wstring_view p) { return std::optional<std::wstring>(std::wstring(p)); }},
      {"an empty value", [](std::wstring_view) { return std::optional<std::wstring>(L""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Set(0, L"Новый", L"Новый", c.make));
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text,
              L"Пароль не сохранён: не удалось получить случайную соль или вычислить хэш пароля");
    EXPECT_EQ(Value(passw::kKeyAdmin), before);
    EXPECT_EQ(m_controls.texts[Logic::kNew], L"Новый");
    // The earlier password still opens the entry, so a failed change does not lock the operator
    // out.
    EXPECT_EQ(Entry(0, L"Прежний"), 1);
  }
}

TEST_F(SetPasswTest, AProfileThatCannotBeWrittenKeepsTheDialogWithTheError) {
  // A folder where the hive file should be: the write fails even for root.
  std::filesystem::create_directories(m_dir / "blocked.hive");
  // Set always writes to the fixture's profile, so this test drives the logic by hand with a
  // profile of its own.
  vexo::AppProfile blocked(L"Zarvo", m_dir / "blocked.hive");
  Logic logic(0, blocked);
  logic.Init(m_controls);
  m_controls.texts[Logic::kNew] = m_controls.texts[Logic::kRepeat] = L"Новый";
  // The value itself is made without trouble here; only the write fails, and that has its own
  // message and the exclamation icon.
  EXPECT_FALSE(logic.OnOk(m_controls, m_boxes));
  ASSERT_EQ(m_boxes.shown.size(), 1u);
  EXPECT_EQ(m_boxes.shown[0].text, L"Пароль не сохранён: не удалось записать настройки программы");
  EXPECT_EQ(m_boxes.shown[0].icon, BoxIcon::Exclamation);
  EXPECT_EQ(m_controls.texts[Logic::kRepeat], L"Новый");
}

TEST_F(SetPasswTest, ThePopUpAsksTheSettingsPasswordWhileOneIsSet) {
  // One real hash serves for both keys. The password behind it plays no part, since the entry is
  // replaced below by a prepared answer.
  const std::wstring valid = *passw::MakePasswValue(L"Текущий");
  struct Case {
    const char* name;
    std::wstring admin, byDefault;
    bool answer;  // of the password entry
    int chosen;
    bool asked;
    int ran;  // the command run, 0 for none
  };
  // The question depends on the form of the value. A settings value that is not in the stored form
  // asks nothing, even when a valid default lies behind it; the default counts only when the
  // settings value is empty. Of the chosen numbers, 32789, 32790 and 32819 are run, while 0, a
  // dismissed pop-up, and 32788 run nothing.
  const Case cases[] = {
      {"nothing stored", L"", L"", true, 32789, false, 32789},
      {"a foreign value", L"AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAA", L"", true, 32790, false, 32790},
      {"a foreign value over the default", L"Пароль1", valid, true, 32790, false, 32790},
      {"a settings password, entered", valid, L"", true, 32819, true, 32819},
      {"a settings password, refused", valid, L"", false, 32789, true, 0},
      {"only the default, entered", L"", valid, true, 32789, true, 32789},
      {"only the default, refused", L"", valid, false, 32789, true, 0},
      {"entered, pop-up dismissed", valid, L"", true, 0, true, 0},
      {"a command not of the pop-up", L"", L"", true, 32788, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both keys are written in each case, empty ones included, so nothing is left over from the
    // case before.
    ASSERT_TRUE(m_profile.WriteProfileString(passw::kSection, passw::kKeyAdmin, c.admin));
    ASSERT_TRUE(m_profile.WriteProfileString(passw::kSection, passw::kKeyDefault, c.byDefault));
    bool asked = false, popped = false;
    int ran = 0;
    vexo::PasswordChangeSteps steps;
    steps.askSettingsPassword = [&] {
      asked = true;
      return c.answer;
    };
    steps.choose = [&] {
      popped = true;
      return c.chosen;
    };
    steps.run = [&](int command) { ran = command; };
    const bool done = vexo::ChangePasswords(m_profile, steps);
    // The result is true only when a command was run; a refusal, a dismissal and an unknown
    // command all give false.
    EXPECT_EQ(done, ran != 0);
    EXPECT_EQ(asked, c.asked);
    // The pop-up appears unless the question was asked and refused, so a refused operator does not
    // even see the choices.
    EXPECT_EQ(popped, !c.asked || c.answer);
    EXPECT_EQ(ran, c.ran);
  }
}
