// The users dialogs' wiring, offscreen: the entry and its help, the change of user, the record
// and group editors' closing rule and control states.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <filesystem>

#include <gtest/gtest.h>

#include "console/users/LocalPassw.h"
#include "console/users/TabUserDisp.h"
#include "console/users/widgets/ChangeUser.h"
#include "console/users/widgets/DialUser.h"
#include "console/users/widgets/InpPassw.h"
#include "console/users/widgets/UpdateGroup.h"
#include "platform/profile/AppProfile.h"
#include "platform/testsupport/TempDir.h"

namespace {

// Keeps messages and questions in one list, in the order they came, so a test can see that the
// question to save came before a refusal.
struct Boxes : vexo::UserBoxes {
  void Message(const std::wstring& text, vexo::UserBoxIcon) override { messages.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    messages.push_back(text);
    return answer;
  }
  std::vector<std::wstring> messages;
  // The reply to the question to save; a test may change it while the dialog is open.
  CloseAnswer answer = CloseAnswer::kYes;
};

// Saves the widget's picture under the build folder; the name's extension decides the format.
void Screenshot(QWidget& window, const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// Finds a control by its number, which the dialogs use in decimal as the object name. T must fit
// the control's class; QWidget fits them all. Callers use the pointer at once, so the failed
// expectation names the number before a null is touched.
template <typename T>
T* Child(QWidget& w, int id) {
  T* c = w.findChild<T*>(QString::number(id));
  EXPECT_NE(c, nullptr) << id;
  return c;
}

// The smallest table the dialogs need: an administrator at index 0, marked by Flags 2, an ordinary
// user at index 1, and a group whose IdDB 9 differs from its Number 7, so a mix-up of the two
// would show.
constexpr wchar_t kUsers[] =
    L"<Protect><TabUserDisp>"
    L"<User IdDB=\"1\" Name=\"admin\" PassWd=\"a\" Flags=\"2\"/>"
    L"<User IdDB=\"2\" Name=\"Иванов\" PassWd=\"секрет\" Comment=\"c\" Flags=\"0\" IDTelegram=\"0\"/>"
    L"</TabUserDisp><TabGroupDisp><Group IdDB=\"9\" Number=\"7\" Name=\"Ленина\" Comm=\"к\"/></TabGroupDisp>"
    L"</Protect>";

}  // namespace

TEST(InpPasswDialog, OkChecksAndF1AsksItsContext) {
  vexo::test::TempDir dir;
  vexo::AppProfile profile(L"Zarvo", dir / "user.hive");
  ASSERT_TRUE(vexo::passw::SetPassw(profile, 0, L"Пароль1"));
  Boxes boxes;
  int journalled = 0;
  vexo::InpPasswEnv env{&profile, [&](std::uint32_t, const std::wstring&) { ++journalled; }, &boxes};
  std::vector<std::uint32_t> help;
  InpPassw dialog(0, env, [&](std::uint32_t context) { help.push_back(context); });
  dialog.show();
  auto* entry = Child<QLineEdit>(dialog, 1039);
  EXPECT_EQ(entry->echoMode(), QLineEdit::Password);
  entry->setFocus();
  QTest::keyClick(entry, Qt::Key_F1);
  // The low word 0x040F is 1039, the number of the entry that had the focus, so help opens for
  // that control.
  EXPECT_EQ(help, std::vector<std::uint32_t>{0x80BB040F});
  // Differs from the stored password in the case of one letter, which must be enough to refuse it.
  entry->setText(QStringLiteral("пароль1"));
  Screenshot(dialog, "InpPassw.png");
  Child<QPushButton>(dialog, 1)->click();
  EXPECT_EQ(dialog.result(), 2);
  EXPECT_EQ(boxes.messages.size(), 1u);
  entry->setText(QStringLiteral("Пароль1"));
  Child<QPushButton>(dialog, 1)->click();
  EXPECT_EQ(dialog.result(), 1);
  // Both tries were journalled, the refused one as well as the accepted one.
  EXPECT_EQ(journalled, 2);
}

TEST(ChangeUserDialog, TypedNameGoesLikeAChosenOne) {
  Boxes boxes;
  std::vector<std::wstring> sent;
  // The reply of the change request: 1 refuses here, 0 accepts. The lambda below reads it by
  // reference, so the test can turn it round between two clicks.
  std::uint32_t code = 1;
  vexo::ChangeUserEnv env;
  env.passwordPrefix = L"K";
  env.boxes = &boxes;
  env.change = [&](const std::wstring& user, const std::wstring&, const std::wstring& password,
                   std::uint32_t& r) {
    sent = {user, password};
    r = code;
    // True says that the request was carried out; whether the user was accepted is told by r
    // alone.
    return true;
  };
  CChangeUser dialog({L"Сидоров", L"Петров"}, env);
  dialog.show();
  auto* names = Child<QComboBox>(dialog, 1028);
  ASSERT_EQ(names->count(), 2);
  EXPECT_EQ(names->itemText(0), QStringLiteral("Петров"));  // sorted
  // A name that is not in the list, so it can come just from the edit text and not from a chosen
  // row.
  names->setEditText(QStringLiteral("Новый"));
  Child<QLineEdit>(dialog, 1026)->setText(QStringLiteral("п"));
  Screenshot(dialog, "ChangeUser.png");
  Child<QPushButton>(dialog, 1)->click();
  // The prefix goes in front of what was typed: "K" and "п" are sent as "Kп".
  EXPECT_EQ(sent, (std::vector<std::wstring>{L"Новый", L"Kп"}));
  EXPECT_TRUE(dialog.isVisible());  // refused: stays
  EXPECT_EQ(boxes.messages, std::vector<std::wstring>{L"Пользователь не найден"});
  code = 0;
  Child<QPushButton>(dialog, 1)->click();
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(dialog.Name(), L"Новый");
}

// Loads a fresh table for each test and gives the dialog its surroundings as callbacks into that
// table, so the tests can change records freely.
class DialUserDialog : public ::testing::Test {
 protected:
  DialUserDialog() {
    m_table.LoadXMLText(kUsers);
    m_env.boxes = &m_boxes;
    m_env.nameTaken = [this](const std::wstring& n) { return m_table.Users.FindByName(n) != nullptr; };
    m_env.checkUrl = &CDialUser::CheckUrl;
    m_env.createElement = [](CUserDisp& u) { u.XMLCreate(); };
  }
  // Looks the record up on each call. Loading the table again replaces the records, so a reference
  // from before must not be kept; at() throws on a bad index.
  CUserDisp& User(std::size_t i) { return *static_cast<CUserDisp*>(m_table.Users.m_children.at(i)); }
  CTabUserDispCfg m_table;
  Boxes m_boxes;
  vexo::DialUserEnv m_env;
};

TEST_F(DialUserDialog, UnchangedClosesUnaskedAndCommentKeepsThePassword) {
  // The second argument is true for a user already in the table and false for a new one.
  CDialUser dialog(User(1), true, false, m_env);
  dialog.show();
  // Seven ones stand in the field while the password has six letters: neither the password nor its
  // length is shown.
  EXPECT_EQ(Child<QLineEdit>(dialog, 2040)->text(), QStringLiteral("1111111"));
  EXPECT_EQ(Child<QLineEdit>(dialog, 1130)->text(), QString());
  dialog.close();  // the close box takes the road of OK
  EXPECT_EQ(dialog.result(), 2);
  EXPECT_TRUE(m_boxes.messages.empty());

  CDialUser edit(User(1), true, false, m_env);
  edit.show();
  Child<QLineEdit>(edit, 1043)->setText(QStringLiteral("новое"));
  Child<QCheckBox>(edit, 1049)->click();  // Saturday
  Child<QCheckBox>(edit, 1050)->click();  // Sunday
  Screenshot(edit, "DialUser.png");
  Child<QPushButton>(edit, 1)->click();
  EXPECT_EQ(edit.result(), 1);
  EXPECT_EQ(m_boxes.messages, std::vector<std::wstring>{L"Сохранить ?"});
  // The password field was left alone, so its filler must not be saved over the real password.
  EXPECT_EQ(User(1).PassWd, L"секрет");
  EXPECT_EQ(User(1).Comment, L"новое");
  // The two days are separate bits: 0x200000 and 0x400000 together make 0x600000.
  EXPECT_EQ(User(1).Flags, 0x600000u);
  EXPECT_EQ(User(1).IDTelegram, 0);
}

TEST_F(DialUserDialog, PostUrlIsParsedStrictly) {
  struct Case {
    const char* name;
    QString url;
    // Empty means that the address is accepted.
    std::wstring message;
  };
  const Case cases[] = {
      {"ftp", QStringLiteral("ftp://host/p"),
       L"http и https - допустимые протоколы в URL адресе получателя HTTP POST оповещений"},
      {"no URL", QStringLiteral("не адрес"),
       L"Недопустимый формат URL адреса  получателя HTTP POST оповещений"},
      {"https with host and path", QStringLiteral("https://alerts.example/post"), L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted case writes to the record. Loading anew gives each case the same start, which
    // matters because the click below toggles a check box.
    m_table.LoadXMLText(kUsers);
    m_boxes.messages.clear();
    CDialUser dialog(User(1), true, false, m_env);
    dialog.show();
    Child<QCheckBox>(dialog, 1126)->click();
    Child<QLineEdit>(dialog, 1124)->setText(c.url);
    Child<QPushButton>(dialog, 1)->click();
    if (c.message.empty()) {
      EXPECT_EQ(dialog.result(), 1);
      // Just the question to save, with no complaint after it.
      EXPECT_EQ(m_boxes.messages.size(), 1u);
    } else {
      EXPECT_TRUE(dialog.isVisible());
      // The check runs after the answer Yes, and its refusal leaves the dialog open for a
      // correction.
      EXPECT_EQ(m_boxes.messages, (std::vector<std::wstring>{L"Сохранить ?", c.message}));
    }
  }
}

TEST_F(DialUserDialog, AdministratorEditsOnlyNamePasswordsAndComment) {
  CDialUser dialog(User(0), true, false, m_env);
  // The dialog is not shown here: the states are already set by its constructor. The controls are
  // of several classes, hence the search by QWidget.
  for (int id : {2011, 2040, 2042, 1043}) EXPECT_TRUE(Child<QWidget>(dialog, id)->isEnabled()) << id;
  for (int id :
       {1008, 1066, 1026, 1067, 1068, 1094, 1108, 1124, 1126, 1130, 1129, 1041, 1042, 1044, 1050, 1051, 1109})
    EXPECT_FALSE(Child<QWidget>(dialog, id)->isEnabled()) << id;
  // The third argument switches off just part of the dialog for an ordinary user: 1066 and 1108
  // are closed while 1067 stays open.
  CDialUser cloud(User(1), true, true, m_env);
  EXPECT_FALSE(Child<QWidget>(cloud, 1066)->isEnabled());
  EXPECT_FALSE(Child<QWidget>(cloud, 1108)->isEnabled());
  EXPECT_TRUE(Child<QWidget>(cloud, 1067)->isEnabled());
}

TEST_F(DialUserDialog, IntervalAndNewUserPasswords) {
  // The record is owned here and stands outside the table's list. It is declared before the dialog
  // that works on it, so it is destroyed after it.
  auto fresh = std::make_unique<CUserDisp>(&m_table.Users);
  CDialUser dialog(*fresh, false, false, m_env);
  dialog.show();
  Child<QLineEdit>(dialog, 2011)->setText(QStringLiteral("Новый"));
  Child<QTimeEdit>(dialog, 1041)->setTime(QTime(8, 0, 0));
  // Equal times are refused, as the start must be earlier than the end; one second more, 8:00:01,
  // is enough to pass.
  Child<QTimeEdit>(dialog, 1042)->setTime(QTime(8, 0, 0));
  Child<QPushButton>(dialog, 1)->click();
  Child<QTimeEdit>(dialog, 1042)->setTime(QTime(8, 0, 1));
  Child<QPushButton>(dialog, 1)->click();
  // Emptying both fields makes them agree, so the comparison passes and the check for an empty
  // password is reached.
  Child<QLineEdit>(dialog, 2040)->setText(QString());
  Child<QLineEdit>(dialog, 2042)->setText(QString());
  Child<QPushButton>(dialog, 1)->click();
  // Three tries, each stopped by the next check in turn: the interval, the repeated password, then
  // the empty one. The question to save comes first each time.
  EXPECT_EQ(
      m_boxes.messages,
      (std::vector<std::wstring>{
          L"Сохранить ?", L"Время начала интервала больше или равна времени конца интервала", L"Сохранить ?",
          L"В повторе введен отличающийся пароль", L"Сохранить ?", L"Не указан пароль пользователя"}));
  // The XML element is created after the checks pass, so refused tries leave nothing behind.
  EXPECT_TRUE(fresh->m_element.IsNull());
}

TEST(UpdateGroupDialog, TitleLimitAndCloseBox) {
  CTabUserDispCfg table;
  table.LoadXMLText(kUsers);
  auto& group = *static_cast<CGroupDisp*>(table.Groups.m_children.at(0));
  Boxes boxes;
  // Cancel is answered first, to show that the close box asks like OK and can be held back.
  boxes.answer = CloseAnswer::kCancel;
  CUpdateGroup dialog(group, boxes);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Группа 7"));
  auto* name = Child<QLineEdit>(dialog, 1015);
  name->setText(QString(300, QChar(u'я')));
  // The field cuts a text of 300 letters to 255, and the saved name below has the same length.
  EXPECT_EQ(name->text().size(), 255);
  Screenshot(dialog, "UpdateGroup.png");
  dialog.close();
  EXPECT_EQ(boxes.messages, std::vector<std::wstring>{L"Сохранить ?"});
  EXPECT_TRUE(dialog.isVisible());  // Cancel keeps it open
  boxes.answer = CloseAnswer::kYes;
  Child<QPushButton>(dialog, 1)->click();
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(group.Name, std::wstring(255, L'я'));
  EXPECT_TRUE(group.m_modified);

  // Opened on the record just saved: nothing differs, so OK ends with 2, as a cancelled dialog
  // does, and does not ask.
  CUpdateGroup unchanged(group, boxes);
  boxes.messages.clear();
  unchanged.show();
  Child<QPushButton>(unchanged, 1)->click();
  EXPECT_EQ(unchanged.result(), 2);
  EXPECT_TRUE(boxes.messages.empty());
}
