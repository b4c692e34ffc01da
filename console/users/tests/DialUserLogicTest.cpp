// The user record editor's save: checks in order, what is stored and what is kept.
#include "console/users/DialUserLogic.h"

#include <gtest/gtest.h>

#include "console/users/TabUserDisp.h"

namespace {

// User(0) is Petrov, blocked and an administrator (flags 1 + 2); User(1) is Иванов. One name is
// Latin and one Cyrillic because the name search treats their letter case differently.
constexpr wchar_t kUsers[] =
    L"<Protect><TabUserDisp>"
    L"<User IdDB=\"1\" Name=\"Petrov\" PassWd=\"старый\" Comment=\"c\" Flags=\"3\"/>"
    L"<User IdDB=\"2\" Name=\"Иванов\" PassWd=\"x\" Flags=\"4\"/>"
    L"</TabUserDisp></Protect>";

// Records each message so that tests can check its text and how many were shown. AskYesNo of the
// base class goes through AskYesNoCancel, so it answers Yes too.
struct Boxes : vexo::UserBoxes {
  void Message(const std::wstring& text, vexo::UserBoxIcon) override { messages.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring&) override { return CloseAnswer::kYes; }
  std::vector<std::wstring> messages;
};

class DialUserStoreTest : public ::testing::Test {
 protected:
  DialUserStoreTest() {
    m_table.LoadXMLText(kUsers);
    m_env.boxes = &m_boxes;
    // Searches the live table, so it also sees the users of a later LoadXMLText.
    m_env.nameTaken = [this](const std::wstring& name) { return m_table.Users.FindByName(name) != nullptr; };
    m_env.checkUrl = [](const std::wstring& text) {
      if (text.rfind(L"https://", 0) == 0 || text.rfind(L"http://", 0) == 0)
        return vexo::DialUserEnv::Url::kHttp;
      if (text.find(L"://") != std::wstring::npos) return vexo::DialUserEnv::Url::kOtherScheme;
      return vexo::DialUserEnv::Url::kInvalid;
    };
    m_env.createElement = [](CUserDisp& u) { u.XMLCreate(); };
  }
  // The loops reload the table for each case, so they fetch the user by index again and keep no
  // reference across a load.
  CUserDisp& User(std::size_t i) { return *static_cast<CUserDisp*>(m_table.Users.m_children.at(i)); }

  CTabUserDispCfg m_table;
  Boxes m_boxes;
  vexo::DialUserEnv m_env;
};

}  // namespace

TEST_F(DialUserStoreTest, RefusalsKeepTheRecord) {
  using V = vexo::DialUserValues;
  // A function and not a value, because the fields must be read from the record as it stands after
  // each reload.
  const auto base = [&] { return vexo::DialUserFill(User(1)); };
  struct Case {
    const char* name;
    std::function<void(V&)> edit;
    std::wstring message;  // empty: stored
  };
  // Each case changes only what its name says in an otherwise acceptable record, so the expected
  // message can come from that change alone.
  const Case cases[] = {
      {"comment only", [](V& v) { v.comment = L"новый"; }, L""},
      {"rename to another in Latin case", [](V& v) { v.name = L"PETROV"; },
       L"Пользователь с таким именем уже заведен"},
      {"empty name", [](V& v) { v.name = L"  "; }, L"Не указано наименование пользователя"},
      {"new password only once", [](V& v) { v.password = L"abc"; }, L"В повторе введен отличающийся пароль"},
      {"both boxes emptied", [](V& v) { v.password = v.repeat = L""; }, L"Не указан пароль пользователя"},
      {"equal times", [](V& v) { v.begin = v.end = vexo::OleDate::FromParts(2000, 1, 1, 8, 0, 0); },
       L"Время начала интервала больше или равна времени конца интервала"},
      {"start after end",
       [](V& v) {
         v.begin = vexo::OleDate::FromParts(2000, 1, 1, 9, 0, 0);
         v.end = vexo::OleDate::FromParts(2000, 1, 1, 8, 0, 0);
       },
       L"Время начала интервала больше или равна времени конца интервала"},
      {"one second apart",
       [](V& v) {
         // The smallest window that is accepted: the start must be strictly before the end, and
         // equal times are refused above.
         v.begin = vexo::OleDate::FromParts(2000, 1, 1, 8, 0, 0);
         v.end = vexo::OleDate::FromParts(2000, 1, 1, 8, 0, 1);
       },
       L""},
      {"sms without phone", [](V& v) { v.sms = true; }, L"Не указан телефон для отправки SMS оповещений"},
      {"mail without address", [](V& v) { v.mail = true; }, L"Не указан email для отправки оповещений"},
      {"calls without URL", [](V& v) { v.calls = true; }, L"Не указан URL адрес SIP телефона"},
      {"post without URL", [](V& v) { v.post = true; },
       L"Не указан URL адрес получателя HTTP POST оповещений"},
      {"bot without id", [](V& v) { v.bot = true; }, L"Не указан ID пользователя чата VEXOAlertBot"},
      {"post ftp",
       [](V& v) {
         // An address has to be given here, since an empty one stops earlier with the message
         // about a missing URL.
         v.post = true;
         v.postUrl = L"ftp://h/p";
       },
       L"http и https - допустимые протоколы в URL адресе получателя HTTP POST оповещений"},
      {"post no URL",
       [](V& v) {
         // Has no "://", so the check set up in the fixture answers kInvalid and not kOtherScheme.
         v.post = true;
         v.postUrl = L"нет адреса";
       },
       L"Недопустимый формат URL адреса  получателя HTTP POST оповещений"},
      {"post https",
       [](V& v) {
         v.post = true;
         v.postUrl = L"https://h/p";
       },
       L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A stored case changes the record and sets its modified flag, so each case starts from a
    // fresh table.
    m_table.LoadXMLText(kUsers);
    m_boxes.messages.clear();
    V v = base();
    c.edit(v);
    const auto failed = vexo::DialUserStore(v, User(1), true, m_env);
    if (c.message.empty()) {
      EXPECT_FALSE(failed);
      EXPECT_TRUE(m_boxes.messages.empty());
      EXPECT_EQ(User(1).PassWd, L"x");  // placeholders kept the password
      EXPECT_TRUE(User(1).m_modified);
    } else {
      EXPECT_TRUE(failed);
      // Exactly one message is expected, so the save must stop at the first failed check; the name
      // and the flag then show that nothing was stored.
      EXPECT_EQ(m_boxes.messages, std::vector<std::wstring>{c.message});
      EXPECT_EQ(User(1).Name, L"Иванов");
      EXPECT_FALSE(User(1).m_modified);
    }
  }
}

TEST_F(DialUserStoreTest, NameRuleOfTheTable) {
  struct Case {
    const char* name;
    std::size_t user;
    std::wstring newName;
    bool stored;
  };
  // Only Latin letters match without regard to case. So иванов does not clash with Иванов, while
  // petrov clashes with Petrov. Renaming Petrov to PETROV is stored because a user's own name is
  // not searched for.
  const Case cases[] = {{"Cyrillic case differs: another name", 0, L"иванов", true},
                        {"own name in another Latin case: no search", 0, L"PETROV", true},
                        {"another's name in Latin case", 1, L"petrov", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_table.LoadXMLText(kUsers);
    vexo::DialUserValues v = vexo::DialUserFill(User(c.user));
    v.name = c.newName;
    EXPECT_EQ(!vexo::DialUserStore(v, User(c.user), true, m_env), c.stored);
  }
}

TEST_F(DialUserStoreTest, StoresFlagsAndTexts) {
  CUserDisp& u = User(0);  // an administrator (bit 1) and blocked (bit 0)
  vexo::DialUserValues v = vexo::DialUserFill(u);
  // The two placeholders differ on purpose: left untouched they keep the stored password, but
  // changing only one of them leaves two unequal texts and is refused.
  EXPECT_EQ(v.password, L"1111111");
  EXPECT_EQ(v.repeat, L"2222222");
  EXPECT_EQ(v.telegram, L"");
  v.days[5] = v.days[6] = false;
  v.telegram = L"";
  v.password = v.repeat = L"новый";
  v.comment = L"  примечание ";
  ASSERT_FALSE(vexo::DialUserStore(v, u, true, m_env));
  // The old flags 3 survive, and each day switched off sets a bit: days[5] sets bit 21 (0x200000),
  // days[6] sets bit 22 (0x400000). A set bit means the day is off.
  EXPECT_EQ(u.Flags, 0x3u | 0x200000u | 0x400000u);
  // An empty box is stored as 0, and 0 is shown as an empty box.
  EXPECT_EQ(u.IDTelegram, 0);
  EXPECT_EQ(u.PassWd, L"новый");
  EXPECT_EQ(u.Comment, L"примечание");
  EXPECT_EQ(u.m_element.GetAttribute(L"Comment"), L"примечание");
  // Filling again from the stored record shows that the day bits are read back the same way;
  // days[4] was left on.
  v = vexo::DialUserFill(u);
  EXPECT_FALSE(v.days[5]);
  EXPECT_TRUE(v.days[4]);
  // Too large for 32 bits, so this also checks that the number is not cut on its way to the text.
  u.IDTelegram = 1234567890123;
  EXPECT_EQ(vexo::DialUserFill(u).telegram, L"1234567890123");
}

TEST_F(DialUserStoreTest, NewUserNeedsAPasswordAndGetsItsElement) {
  auto fresh = std::make_unique<CUserDisp>(&m_table.Users);
  vexo::DialUserValues v = vexo::DialUserFill(*fresh);
  v.name = L"Новый";
  // A new user has no stored password to keep, so the untouched placeholders are compared like
  // typed text and refused because they differ.
  EXPECT_EQ(vexo::DialUserStore(v, *fresh, false, m_env), vexo::dialuser::kRepeat);
  v.password = v.repeat = L"";
  EXPECT_EQ(vexo::DialUserStore(v, *fresh, false, m_env), vexo::dialuser::kPassword);
  // The messages are not cleared between the two calls, so both refusals are listed in order.
  EXPECT_EQ(m_boxes.messages, (std::vector<std::wstring>{L"В повторе введен отличающийся пароль",
                                                         L"Не указан пароль пользователя"}));
  // The same values and the same record are used again after two refusals, so a refusal must leave
  // both usable.
  v.password = v.repeat = L"п1";
  ASSERT_FALSE(vexo::DialUserStore(v, *fresh, false, m_env));
  ASSERT_FALSE(fresh->m_element.IsNull());
  // The successful save created the element through createElement and placed it under the users
  // table's own element, with the new name already written.
  EXPECT_EQ(fresh->m_element.Parent(), m_table.Users.m_element);
  EXPECT_EQ(fresh->m_element.GetAttribute(L"Name"), L"Новый");
}
