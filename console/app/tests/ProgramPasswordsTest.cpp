// The local passwords from the program's command table: "Смена паролей..." asks the current
// settings password while one is set, then its pop-up opens the new-password dialog of the
// chosen command; what the dialog stores is what the settings entry then accepts.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include "console/app/tests/ProgramFixture.h"
#include "console/config/widgets/SetPassw.h"
#include "console/users/LocalPassw.h"
#include "console/users/PasswEntry.h"
#include "console/users/widgets/InpPassw.h"
#include "platform/profile/AppProfile.h"

namespace {

namespace passw = vexo::passw;

struct Boxes : vexo::UserBoxes {
  void Message(const std::wstring& text, vexo::UserBoxIcon) override { messages.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring&) override { return CloseAnswer::kCancel; }
  std::vector<std::wstring> messages;
};

class ProgramPasswords : public apptest::ProgramTest {
 protected:
  // The program in work mode (or the configuration console's) with the pop-up and the dialogs
  // answered as the operator would: the entry gets m_current, the new password m_new twice.
  ZarvoProgram& Start(bool config = false) {
    m_program.reset();  // its identity is free for the next one
    m_root.result.configConsole = config;
    ZarvoProgram::Options options = Options("Zarvo", {});
    options.userBoxes = &m_boxes;
    options.runPasswMenu = [this](QMenu& menu) {
      QStringList texts;
      for (const QAction* a : menu.actions()) texts << a->text();
      m_seen.push_back("menu " + texts.join(QStringLiteral(" | ")).toStdString());
      return m_choose;
    };
    options.runPasswDialog = [this](QDialog& dialog) {
      if (auto* entry = qobject_cast<InpPassw*>(&dialog)) {
        m_seen.push_back("entry");
        entry->findChild<QLineEdit*>(QStringLiteral("1039"))->setText(QString::fromStdWString(m_current));
        entry->OnOK();
        return entry->result();
      }
      auto* set = dynamic_cast<SetPassw*>(&dialog);
      if (!set) return 0;
      m_seen.push_back("new " + set->windowTitle().toStdString());
      set->Edit(vexo::SetPasswLogic::kNew)->setText(QString::fromStdWString(m_new));
      set->Edit(vexo::SetPasswLogic::kRepeat)->setText(QString::fromStdWString(m_new));
      set->findChild<QPushButton*>(QStringLiteral("1"))->click();
      return set->result();
    };
    m_program = std::make_unique<ZarvoProgram>(std::move(options));
    EXPECT_TRUE(m_program->InitInstance());
    return *m_program;
  }
  // The settings entry's answer over the user hive the program uses: 1 accepted.
  int Entry(const std::wstring& typed) {
    const vexo::AppProfile profile = vexo::AppProfile::Zarvo();
    Boxes quiet;
    return vexo::InpPasswOnOK(0, typed, vexo::InpPasswEnv{&profile, {}, &quiet});
  }
  std::wstring Value(std::wstring_view key) {
    return vexo::AppProfile::Zarvo().GetProfileString(passw::kSection, key);
  }

  Boxes m_boxes;
  std::vector<std::string> m_seen;
  std::wstring m_current, m_new;
  int m_choose = 0;
};

const std::string kMenu =
    "menu Назначение пароля на вход в режим настройки | Назначение пароля на включение лифта | "
    "Назначение пароля на сохранение параметров в сервисном приборе";

}  // namespace

TEST_F(ProgramPasswords, TheCurrentSettingsPasswordComesFirst) {
  // As the simulator's run leaves it: only the default password.
  ASSERT_TRUE(vexo::AppProfile::Zarvo().WriteProfileString(passw::kSection, passw::kKeyDefault,
                                                           *passw::MakePasswValue(L"Сим1")));
  ZarvoProgram& program = Start();
  ASSERT_TRUE(program.HandlesCommand(32788));
  m_choose = 32789;
  m_new = L"Новый2";

  m_current = L"сим1";  // another letter case is another password
  program.OnCommand(32788);
  EXPECT_EQ(m_seen, (std::vector<std::string>{"entry"}));
  EXPECT_EQ(m_boxes.messages.size(), 1u);
  EXPECT_EQ(Value(passw::kKeyAdmin), L"");

  m_seen.clear();
  m_current = L"Сим1";
  program.OnCommand(32788);
  EXPECT_EQ(m_seen, (std::vector<std::string>{"entry", kMenu, "new Назначение пароля настройки"}));
  EXPECT_EQ(Entry(L"Новый2"), 1);
  EXPECT_EQ(Entry(L"Сим1"), 2);

  // The new one guards the next change; the switch-on password goes to its own value.
  m_seen.clear();
  m_current = L"Новый2";
  m_choose = 32790;
  m_new = L"Лифт";
  program.OnCommand(32788);
  EXPECT_EQ(m_seen, (std::vector<std::string>{"entry", kMenu, "new Назначение пароля включения лифта"}));
  EXPECT_TRUE(passw::Matches(L"Лифт", Value(passw::kKeyOnLift)));
  EXPECT_EQ(Entry(L"Новый2"), 1);
}

TEST_F(ProgramPasswords, WithoutASetPasswordThePopUpOpensAtOnce) {
  struct Case {
    const char* name;
    std::wstring stored;
    bool config;
  };
  const Case cases[] = {
      {"nothing stored, work mode", L"", false},
      {"a foreign value, configuration console", L"AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAA", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(vexo::AppProfile::Zarvo().WriteProfileString(passw::kSection, passw::kKeyAdmin, c.stored));
    m_seen.clear();
    ZarvoProgram& program = Start(c.config);
    ASSERT_TRUE(program.HandlesCommand(32788));
    m_choose = 32819;
    m_new = L"Прибор";
    program.OnCommand(32788);
    EXPECT_EQ(m_seen, (std::vector<std::string>{kMenu, "new Назначение пароля сохранения в серв.приборе"}));
    EXPECT_TRUE(passw::Matches(L"Прибор", Value(passw::kKeySvetra)));
    EXPECT_EQ(Value(passw::kKeyAdmin), c.stored);
  }
}
