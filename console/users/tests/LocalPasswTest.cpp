// The local passwords: the stored form, its check, the default password, the journal records of
// the entry and the change-of-user answers.
#include "console/users/LocalPassw.h"

#include <gtest/gtest.h>

#include "console/model/ListDisp.h"
#include "console/users/PasswEntry.h"
#include "platform/profile/AppProfile.h"
#include "platform/testsupport/TempDir.h"

namespace {

// Three fields joined by "$": the iteration count, the salt in hex and the hash in hex. A fixed
// value holds the derivation in place: if writing and checking changed together, values made on
// the spot would still match, but this one would not.
constexpr wchar_t kKnown[] =
    L"100000$000102030405060708090a0b0c0d0e0f$"
    L"a978828d8269ebaf1e8fdca6b3c70723ba15ea49a72383337dad25698d863fc2";

// Keeps the texts of messages and questions in one list, in the order shown, and drops the icon. A
// question is answered with cancel.
struct RecordedBoxes : vexo::UserBoxes {
  void Message(const std::wstring& text, vexo::UserBoxIcon) override { messages.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    messages.push_back(text);
    return CloseAnswer::kCancel;
  }
  std::vector<std::wstring> messages;
};

}  // namespace

TEST(LocalPassw, StoredFormMatchesOnlyItsPassword) {
  const std::wstring known = kKnown;
  const std::wstring salt = L"000102030405060708090a0b0c0d0e0f";
  const std::wstring hash = L"a978828d8269ebaf1e8fdca6b3c70723ba15ea49a72383337dad25698d863fc2";
  struct Case {
    const char* name;
    std::wstring entry;
    std::wstring stored;
    bool want;
  };
  // Below the first three rows the stored text is at fault, mostly in one field, while the entry
  // is right, so a refusal comes from the form. One number has one spelling: a leading zero or
  // upper-case hex is refused even where the value would be the same. Clear text never matches,
  // not even itself, and an empty entry does not match an empty store.
  const Case cases[] = {
      {"right password", L"Пароль1", known, true},
      {"other letter case", L"пароль1", known, false},
      {"empty entry", L"", known, false},
      {"the password itself stored", L"Пароль1", L"Пароль1", false},
      {"iterations 0", L"Пароль1", L"0$" + salt + L"$" + hash, false},
      {"iterations above the bound", L"Пароль1", L"10000001$" + salt + L"$" + hash, false},
      {"leading zero", L"Пароль1", L"0100000$" + salt + L"$" + hash, false},
      {"salt of 31 digits", L"Пароль1", L"100000$" + salt.substr(1) + L"$" + hash, false},
      {"salt in upper case", L"Пароль1", L"100000$000102030405060708090A0B0C0D0E0F$" + hash, false},
      {"hash cut", L"Пароль1", L"100000$" + salt + L"$" + hash.substr(2), false},
      {"fourth field", L"Пароль1", known + L"$00", false},
      {"two fields", L"Пароль1", L"100000$" + salt, false},
      {"empty", L"", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::passw::Matches(c.entry, c.stored), c.want);
  }
}

TEST(LocalPassw, OnlyTheStoredFormCountsAsAPasswordSet) {
  const std::wstring known = kKnown;
  struct Case {
    const char* name;
    std::wstring stored;
    bool want;
  };
  // The cuts follow the field widths. The count takes 6 characters, so substr(6) starts at the
  // first "$"; the hash starts at 6 + 1 + 32 + 1 = 40, so replacing characters 40 to 43 changes
  // only the letter case of its first digits.
  const Case cases[] = {
      {"stored form", known, true},
      {"empty", L"", false},
      {"clear text", L"Пароль1", false},
      {"base64 blob", L"AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAA", false},
      {"iterations 0", L"0" + known.substr(6), false},
      {"hash in upper case", known.substr(0, 40) + L"A978" + known.substr(44), false},
      {"hash cut", known.substr(0, known.size() - 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No entry is needed here: the answer rests on the shape of the text alone.
    EXPECT_EQ(vexo::passw::IsStoredForm(c.stored), c.want);
  }
}

TEST(LocalPassw, EachWriteDrawsANewSalt) {
  const auto a = vexo::passw::MakePasswValue(L"секрет");
  const auto b = vexo::passw::MakePasswValue(L"секрет");
  // Both values are optional, so they are checked before they are dereferenced below.
  ASSERT_TRUE(a && b);
  // The same password gives two different texts because each has its own salt, so equal passwords
  // can't be told by comparing stored values.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->substr(0, 7), L"100000$");
  // The count with its "$" takes 7 characters, the salt 32, the next "$" 1 and the hash 64, which
  // makes 104.
  EXPECT_EQ(a->size(), 7u + 32 + 1 + 64);
  // The check takes the salt from the stored text, which is why both values match the one
  // password.
  EXPECT_TRUE(vexo::passw::Matches(L"секрет", *a));
  EXPECT_TRUE(vexo::passw::Matches(L"секрет", *b));
  EXPECT_FALSE(vexo::passw::Matches(L"Секрет", *a));
}

class InpPasswTest : public ::testing::Test {
 protected:
  // The profile's path is built from m_dir, so m_dir has to be declared before m_profile: members
  // are built in the order of their declaration.
  InpPasswTest() : m_profile(L"Zarvo", m_dir / "user.hive") {
    m_env.profile = &m_profile;
    m_env.boxes = &m_boxes;
    // Code and text are joined into one string, such as "22 Ввод пароля для Настройки", so a test
    // compares whole records.
    m_env.journal = [this](std::uint32_t code, const std::wstring& text) {
      m_journal.push_back(std::to_wstring(code) + L" " + text);
    };
  }
  void Store(std::wstring_view key, std::wstring_view value) {
    // An ASSERT leaves only the function it stands in, which must return void; the calling test
    // runs on.
    ASSERT_TRUE(m_profile.WriteProfileString(vexo::passw::kSection, key, value));
  }
  vexo::test::TempDir m_dir;
  vexo::AppProfile m_profile;
  RecordedBoxes m_boxes;
  std::vector<std::wstring> m_journal;
  // Holds pointers to the members above and a function that captures the fixture, so it is good
  // only while the fixture lives.
  vexo::InpPasswEnv m_env;
};

TEST_F(InpPasswTest, DefaultDecidesWhenTheModeKeyIsAbsent) {
  Store(vexo::passw::kKeyDefault, kKnown);
  Store(vexo::passw::kKeyOnLift, L"");  // empty counts as absent
  struct Case {
    const char* name;
    // 0 asks for the settings password, 1 for the one for switching a lift on. The result is 1 for
    // a right entry and 2 for a refused one.
    int mode;
    std::wstring entry;
    int want;
  };
  // The two modes reach the default by different ways: the key of mode 0 was never written, that
  // of mode 1 is there but empty.
  const Case cases[] = {{"settings, right", 0, L"Пароль1", 1},
                        {"settings, wrong", 0, L"Пароль2", 2},
                        {"switch-on, right", 1, L"Пароль1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::InpPasswOnOK(c.mode, c.entry, m_env), c.want);
  }
  // Each attempt leaves one record, right or wrong, with the code 22 for settings and 23 for
  // switching on.
  EXPECT_EQ(m_journal,
            (std::vector<std::wstring>{L"22 Ввод пароля для Настройки", L"22 Ввод пароля для Настройки",
                                       L"23 Ввод пароля на включение лифта"}));
  // Three attempts but one message: only the refused entry is told to the user.
  EXPECT_EQ(m_boxes.messages.size(), 1u);
}

TEST_F(InpPasswTest, ModeKeyWinsOverTheDefault) {
  Store(vexo::passw::kKeyDefault, kKnown);
  ASSERT_TRUE(vexo::passw::SetPassw(m_profile, 0, L"админ"));
  // The default would accept this entry, but once mode 0 has a password of its own the default is
  // not tried as well.
  EXPECT_EQ(vexo::InpPasswOnOK(0, L"Пароль1", m_env), 2);
  EXPECT_EQ(vexo::InpPasswOnOK(0, L"админ", m_env), 1);
  // The password was set for mode 0 only, so mode 1 still falls back to the default.
  EXPECT_EQ(vexo::InpPasswOnOK(1, L"Пароль1", m_env), 1);
  // SetPassw has to store the derived form under the key, not the typed text.
  EXPECT_NE(m_profile.GetProfileString(vexo::passw::kSection, vexo::passw::kKeyAdmin).find(L"100000$"),
            std::wstring::npos);
}

TEST_F(InpPasswTest, NothingStoredRefusesEveryEntryAfterJournalling) {
  for (const std::wstring entry : {L"", L"Пароль1"}) {
    SCOPED_TRACE(entry.empty() ? "empty" : "typed");
    // With neither key stored no entry can be right, and an empty entry is not taken as equal to
    // the missing password.
    EXPECT_EQ(vexo::InpPasswOnOK(0, entry, m_env), 2);
  }
  // Refused attempts are recorded too, one for each entry.
  EXPECT_EQ(m_journal.size(), 2u);
  ASSERT_EQ(m_boxes.messages.size(), 2u);
  EXPECT_EQ(m_boxes.messages[0], L"Пароль доступа не верен, Вы не можете произвести данную операцию");
}

TEST(ChangeUser, OffersEveryRememberedUserButTheCurrent) {
  const std::vector<vexo::UserList> lists = {{L"Главный", {L"oper", L"Петров", L"admin"}},
                                             {L"Запасной", {L"Петров", L"Сидоров"}}};
  // The lists are joined in order of first appearance: "Петров" is in both and is offered once,
  // and the current user is left out of the result.
  EXPECT_EQ(vexo::ChangeUserNames(lists, L"oper"),
            (std::vector<std::wstring>{L"Петров", L"admin", L"Сидоров"}));
  EXPECT_EQ(vexo::ChangeUserNames(lists, L"OPER").size(), 4u);  // exact comparison
}

TEST(ChangeUser, ServerCodesAndEmptyFields) {
  struct Case {
    const char* name;
    std::wstring user, password;
    bool requestOk;
    std::uint32_t code;
    bool want;
    std::wstring message;
  };
  // Codes 1 to 5 have a text each, and 7 gets the general one. A failed request returns false
  // without a message from here, whatever the code.
  const Case cases[] = {
      {"accepted", L"u2", L"p", true, 0, true, L""},
      {"empty name", L"", L"p", true, 0, false, L"Не указано имя пользователя"},
      {"empty password", L"u2", L"", true, 0, false, L"Не введен пароль пользователя"},
      {"code 1", L"u2", L"p", true, 1, false, L"Пользователь не найден"},
      {"code 2", L"u2", L"p", true, 2, false,
       L"Права нового пользователя отличаются от прав текущего пользователя"},
      {"code 3", L"u2", L"p", true, 3, false, L"Новый пользователь совпадает с текущим"},
      {"code 4", L"u2", L"p", true, 4, false, L"Невозможно сменить пользователя"},
      {"code 5", L"u2", L"p", true, 5, false, L"Новый пользователь - Администратор"},
      {"code 7", L"u2", L"p", true, 7, false, L"Ошибка при смене пользователя"},
      {"request failed", L"u2", L"p", false, 0, false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New boxes and a new record of what was sent for each case, so nothing carries over from the
    // one before.
    RecordedBoxes boxes;
    std::vector<std::wstring> sent;
    vexo::ChangeUserEnv env;
    env.passwordPrefix = L"ключ";
    env.profileName = L"профиль";
    env.boxes = &boxes;
    env.change = [&](const std::wstring& user, const std::wstring& profile, const std::wstring& password,
                     std::uint32_t& result) {
      sent = {user, profile, password};
      // A failed request leaves the result untouched, so the caller has to go by the returned
      // value and not by the code.
      if (c.requestOk) result = c.code;
      return c.requestOk;
    };
    EXPECT_EQ(vexo::ChangeUserOnOK(c.user, c.password, env), c.want);
    if (c.message.empty())
      EXPECT_TRUE(boxes.messages.empty());
    else
      EXPECT_EQ(boxes.messages, std::vector<std::wstring>{c.message});
    // The prefix goes in front of the typed password, "ключ" + "p" = "ключp". With an empty field
    // the message comes instead of the request, so nothing may have been sent.
    if (!c.user.empty() && !c.password.empty())
      EXPECT_EQ(sent, (std::vector<std::wstring>{L"u2", L"профиль", L"ключp"}));
    else
      EXPECT_TRUE(sent.empty());
  }
}
