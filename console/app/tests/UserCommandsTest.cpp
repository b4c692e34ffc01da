// The program's guarded switch into settings mode (command 32777, the local password asked in its
// dialog) and its change of user (command 34004), with the password entry answered offscreen and
// the change of user against a scripted server on this computer.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <mutex>

#include "common/link/errors/ErrorXML.h"
#include "console/app/ChildFrame.h"
#include "console/app/MainFrame.h"
#include "console/app/tests/ProgramFixture.h"
#include "console/model/tests/ServerFixture.h"
#include "console/shell/AppServices.h"
#include "console/users/LocalPassw.h"
#include "console/users/widgets/ChangeUser.h"
#include "console/users/widgets/InpPassw.h"
#include "platform/profile/AppProfile.h"
#include "platform/text/Text.h"

namespace {

using apptest::ProgramTest;

class RecordingBoxes : public vexo::UserBoxes {
 public:
  void Message(const std::wstring& text, vexo::UserBoxIcon) override { messages.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    messages.push_back(text);
    return CloseAnswer::kCancel;
  }
  std::vector<std::wstring> messages;
};

// A server object that keeps the status code of every operator event it is given.
class EventServer : public vexo::testing::FakeDsp {
 public:
  vexo::HRESULT Event(std::uint32_t lift, double date, const vexo::Bytes& bytes,
                      const vexo::EventFields& fields, const std::wstring& text) override {
    {
      std::lock_guard lock(m_mutex);
      statuses.push_back(fields.Status);
    }
    return FakeDsp::Event(lift, date, bytes, fields, text);
  }
  std::vector<std::uint32_t> Statuses() {
    std::lock_guard lock(m_mutex);
    return statuses;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::uint32_t> statuses;
};

class UserCommands : public ProgramTest {
 protected:
  ZarvoProgram& Start() {
    auto options = Options("Zarvo", {});
    options.userBoxes = &m_boxes;
    options.runChangeUser = [this](CChangeUser& dialog) { return m_changeUser(dialog); };
    m_program = std::make_unique<ZarvoProgram>(std::move(options));
    // A park as the connect leaves it: the settings mode's end saves into its document.
    m_root.loading = [this] {
      m_program->WorkRoot().XMLCreateDoc();
      m_program->WorkRoot().XMLLoadText(m_park);
    };
    EXPECT_TRUE(m_program->InitInstance());
    m_program->WorkRoot().m_pIVEXODsp = m_server;
    return *m_program;
  }

  std::wstring m_park = L"<PULT Name=\"Парк\"/>";
  RecordingBoxes m_boxes;
  std::shared_ptr<EventServer> m_server = std::make_shared<EventServer>();
  std::function<bool(CChangeUser&)> m_changeUser;
};

// Answers the password dialog the command opens: the entry and OK, or its cancel.
void AnswerPassword(const std::optional<std::wstring>& entry) {
  QTimer::singleShot(0, [entry] {
    auto* dialog = qobject_cast<InpPassw*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (!entry) {
      dialog->reject();
      return;
    }
    dialog->findChild<QLineEdit*>(QStringLiteral("1039"))->setText(QString::fromStdWString(*entry));
    dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
  });
}

TEST_F(UserCommands, TheSettingsModeOpensOnlyToTheRightPassword) {
  const auto value = vexo::passw::MakePasswValue(L"Пароль1");
  ASSERT_TRUE(value);
  ASSERT_TRUE(
      vexo::AppProfile::Zarvo().WriteProfileString(vexo::passw::kSection, vexo::passw::kKeyDefault, *value));
  struct Case {
    const char* name;
    std::optional<std::wstring> entry;
    int mode;
    std::vector<std::uint32_t> events;  // the operator events' codes
    std::vector<std::wstring> messages;
  };
  const std::wstring refused = L"Пароль доступа не верен, Вы не можете произвести данную операцию";
  const Case cases[] = {
      {"wrong", L"пароль1", vexo::kModeWork, {22}, {refused}},
      {"empty", L"", vexo::kModeWork, {22}, {refused}},
      {"cancelled", std::nullopt, vexo::kModeWork, {}, {}},
      {"right", L"Пароль1", vexo::kModeSettings, {22, 4}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_boxes.messages.clear();
    m_server = std::make_shared<EventServer>();
    ZarvoProgram& program = Start();
    ASSERT_EQ(program.Mode(), vexo::kModeWork);
    AnswerPassword(c.entry);
    try {
      program.OnCommand(32777);
    } catch (const ErrorXML& e) {
      ADD_FAILURE() << vexo::ToUtf8(e.Text());
    }
    EXPECT_EQ(program.Mode(), c.mode);
    EXPECT_EQ(program.Frame()->MenuNumber(), c.mode == vexo::kModeSettings ? 221 : 220);
    EXPECT_EQ(m_server->Statuses(), c.events);
    EXPECT_EQ(m_boxes.messages, c.messages);
  }
  // Back to work asks nothing.
  m_program->OnCommand(32777);
  EXPECT_EQ(m_program->Mode(), vexo::kModeWork);
  EXPECT_EQ(m_server->Statuses(), (std::vector<std::uint32_t>{22, 4, 3}));
}

// The frames the mode switch opens again stand where they stood, not where the area would cascade
// them; the settings menu's commands are there to use.
TEST_F(UserCommands, SettingsModeAndBackLeavesEveryFrameWhereItWas) {
  const auto value = vexo::passw::MakePasswValue(L"Пароль1");
  ASSERT_TRUE(value);
  ASSERT_TRUE(
      vexo::AppProfile::Zarvo().WriteProfileString(vexo::passw::kSection, vexo::passw::kKeyDefault, *value));
  // A narrow journal below the tree leaves room at the tree's right, where the area would put it.
  m_park = L"<PULT Name=\"Парк\" WindowPos=\"0,1,0,0,0,0,0,0,1600,1000\" LogPos=\"200,600,650,0\"/>";
  ZarvoProgram& program = Start();
  CMainFrame& frame = *program.Frame();
  frame.show();  // the area places the windows it is given only while it is visible
  ASSERT_TRUE(frame.isVisible());
  const auto places = [&frame] {
    std::vector<QRect> r;
    for (DocKind kind : {DocKind::kTree, DocKind::kLog})
      r.push_back(frame.Frame(kind) ? frame.Frame(kind)->geometry() : QRect());
    return r;
  };
  const std::vector<QRect> before = places();
  ASSERT_EQ(before[0], QRect(0, 0, 400, 600)) << "the tree's default";
  ASSERT_EQ(before[1], QRect(0, 650, 600, 200)) << "the journal's stored placement";
  AnswerPassword(L"Пароль1");
  program.OnCommand(32777);
  ASSERT_EQ(program.Mode(), vexo::kModeSettings);
  EXPECT_EQ(places(), before) << "in settings mode";
  // The settings menu's own commands work there: the user event's name among them.
  ASSERT_NE(frame.MenuAction(32800), nullptr);
  for (QObject* holder : frame.MenuAction(32800)->associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(holder)) emit menu->aboutToShow();
  EXPECT_TRUE(frame.MenuAction(32800)->isEnabled());
  program.OnCommand(32777);
  ASSERT_EQ(program.Mode(), vexo::kModeWork);
  EXPECT_EQ(places(), before) << "back at work";
  frame.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/Zarvo-settings-and-back.png"));
}

// The layout reset lays the frames out from the main window it has just resized, whatever
// window the console started with.
TEST_F(UserCommands, TheLayoutResetLaysTheDefaultsOutFromTheResizedMainWindow) {
  m_park = L"<PULT Name=\"Парк\" WindowPos=\"0,1,0,0,0,0,20,20,520,420\"/>";
  ZarvoProgram& program = Start();
  CMainFrame& frame = *program.Frame();
  ASSERT_EQ(frame.frameGeometry().width(), 500) << "started at its stored placement";
  program.m_mode = vexo::kModeSettings;
  program.OnCommand(32771);
  const int w = frame.frameGeometry().width(), h = frame.frameGeometry().height();
  ASSERT_NE(w, 500) << "the reset takes the screen";
  ASSERT_NE(frame.Frame(DocKind::kTree), nullptr);
  ASSERT_NE(frame.Frame(DocKind::kLog), nullptr);
  EXPECT_EQ(frame.Frame(DocKind::kTree)->geometry(), QRect(0, 0, w / 4, 3 * h / 5));
  const QRect journal = frame.Frame(DocKind::kLog)->geometry();
  EXPECT_EQ(journal.topLeft(), QPoint(0, 3 * h / 5));
  EXPECT_EQ(journal.width(), w - 20);
}

TEST_F(UserCommands, AChangeOfUserTheServerAcceptsGoesOnUnderTheNewUser) {
  struct Case {
    const char* name;
    std::wstring user, password;
    std::uint32_t code;  // the server's answer
    std::wstring userAfter;
    std::vector<std::wstring> messages;
  };
  const Case cases[] = {
      {"no name", L"", L"п", 0, L"Иванов", {L"Не указано имя пользователя"}},
      {"refused: not found", L"Петров", L"п", 1, L"Иванов", {L"Пользователь не найден"}},
      {"refused: another code", L"Петров", L"п", 7, L"Иванов", {L"Ошибка при смене пользователя"}},
      {"accepted", L"Петров", L"п", 0, L"Петров", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_boxes.messages.clear();
    m_server = std::make_shared<EventServer>();
    m_server->value = c.code;
    ZarvoProgram& program = Start();
    program.WorkRoot().m_userName = L"Иванов";
    program.WorkRoot().m_password = L"старый";
    bool shown = false;
    m_changeUser = [&](CChangeUser& dialog) {
      shown = true;
      dialog.findChild<QComboBox*>(QStringLiteral("1028"))->setEditText(QString::fromStdWString(c.user));
      dialog.findChild<QLineEdit*>(QStringLiteral("1026"))->setText(QString::fromStdWString(c.password));
      dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
      return dialog.result() == 1;
    };
    program.OnCommand(34004);
    EXPECT_TRUE(shown);
    EXPECT_EQ(program.WorkRoot().m_userName, c.userAfter);
    EXPECT_EQ(program.WorkRoot().m_password, c.code == 0 && !c.user.empty() ? c.password : L"старый");
    EXPECT_EQ(m_server->CallsOf("ChangeUser"), c.user.empty() ? 0u : 1u);
    EXPECT_EQ(m_boxes.messages, c.messages);
  }
}

}  // namespace
