// The connection parameters and profile save dialogs offscreen: their wiring to the logic, the
// ways out, the digits-only fields, the name limit; screenshots under the build folder.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/widgets/ParamConnect.h"
#include "console/config/widgets/SaveProfile.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/model/tests/TestRoot.h"
#include "platform/testsupport/TempDir.h"

namespace {

namespace pc = vexo::pc;
using vexo::BoxAnswer;
using vexo::testing::FakeBoxes;

// Needs a shown or at least laid out window from the caller; the folder is made here, so an empty
// build folder is no obstacle. A failed save marks the test failed but lets it run on.
void Shot(QWidget& window, const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// Typed as the operator would; the test library has keys for ASCII only, the rest is inserted.
void Type(QWidget* widget, const QString& text) {
  // The cast is unchecked: the widget passed in must be a line edit.
  auto* edit = static_cast<QLineEdit*>(widget);
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(edit, c.toLatin1());
    } else {
      // insert() goes through the field's validator and length limit as a key press does, so a
      // limit test holds for Cyrillic text too.
      edit->insert(QString(c));
    }
  }
}

// The text must equal the whole label; callers click the result without a null check.
QPushButton* Button(QWidget& window, const QString& text) {
  for (auto* b : window.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

class ParamConnectDialog : public ::testing::Test {
 protected:
  ParamConnectDialog() : m_list(m_dir.Path(), vexo::SettingsEnv{}) {}
  // Must stay above m_list, whose constructor takes its path: members are built in this order and
  // destroyed in reverse, so the folder outlives the list.
  vexo::test::TempDir m_dir;
  CListDisp m_list;
  FakeBoxes m_boxes;
};

// Escape, the close box and the cancel button must each put the same question. Answering Cancel
// leaves the dialog open, which is what lets one dialog serve all three cases.
TEST_F(ParamConnectDialog, EveryWayOutAsksAndOnlyNoEndsIt) {
  auto entry = m_list.NewConnection();
  CParamConnect dialog(*entry, m_list, vexo::ParamConnect::Mode::New, false, &m_boxes);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  Shot(dialog, "ParamConnectNew.png");
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"escape", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }},
      {"close box", [&] { dialog.close(); }},
      {"cancel button", [&] { Button(dialog, QStringLiteral("Отменить"))->click(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, because the dialog holds a pointer to this object; the fresh value
    // empties asked, so each case sees its own single question.
    m_boxes = FakeBoxes();
    m_boxes.answer = BoxAnswer::Cancel;
    c.leave();
    EXPECT_EQ(m_boxes.asked, std::vector<std::wstring>{L"Сохранить ?"});
    EXPECT_TRUE(dialog.isVisible());
  }
  m_boxes.answer = BoxAnswer::No;
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(entry->Name, L"");
}

// Follows a cloud entry from the type combo to the stored parameters, including how the type
// overrides the remote box.
TEST_F(ParamConnectDialog, ACloudEntryIsTypedAndSaved) {
  auto entry = m_list.NewConnection();
  CParamConnect dialog(*entry, m_list, vexo::ParamConnect::Mode::New, false, &m_boxes);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* remote = static_cast<QCheckBox*>(dialog.Control(pc::kRemote));
  // A click goes to the widget's centre by default, which in a wide check box can lie past its
  // label and do nothing; 5 pixels from the left hits the box itself.
  QTest::mouseClick(remote, Qt::LeftButton, {}, QPoint(5, remote->height() / 2));
  EXPECT_FALSE(remote->isChecked());
  EXPECT_FALSE(dialog.Control(pc::kAddr)->isEnabled());
  static_cast<QComboBox*>(dialog.Control(pc::kType))->setCurrentIndex(vexo::kTypeCloud);
  // The cloud type sets the box again although it was just cleared, and locks it.
  EXPECT_TRUE(remote->isChecked());
  EXPECT_FALSE(remote->isEnabled());
  EXPECT_TRUE(dialog.Control(pc::kTeam)->isEnabled());
  Type(dialog.Control(pc::kName), QStringLiteral("Облако"));
  Type(dialog.Control(pc::kTeam), QStringLiteral("Лифтсервис"));
  Shot(dialog, "ParamConnectCloud.png");
  Button(dialog, QStringLiteral("Сохранить"))->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const auto& p = static_cast<const CParPultC&>(*entry->Param);
  EXPECT_EQ(entry->Name, L"Облако");
  EXPECT_TRUE(p.UseCloud);
  EXPECT_TRUE(p.Remote);
  EXPECT_EQ(p.Team, L"Лифтсервис");
}

// A refused save must leave the dialog open, the entry untouched and the cursor where the mistake
// is.
TEST_F(ParamConnectDialog, ACheckFailureStaysAtTheField) {
  auto entry = m_list.NewConnection();
  CParamConnect dialog(*entry, m_list, vexo::ParamConnect::Mode::New, false, &m_boxes);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  Type(dialog.Control(pc::kAddr), QStringLiteral("10.0.0.1"));
  auto* port = static_cast<QLineEdit*>(dialog.Control(pc::kPortServ));
  // Typing goes in at the cursor, so text already there would mix with the digits.
  port->clear();
  // Digits only: the letter never reaches the field.
  Type(port, QStringLiteral("49a99"));
  // One below the 5000 that the message names as the lowest port, so the save is refused for its
  // range and not for its format.
  EXPECT_EQ(port->text(), QStringLiteral("4999"));
  Button(dialog, QStringLiteral("Сохранить"))->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(m_boxes.LastText(), L"Пожалуйста введите целое число между 5000 и 65534.");
  EXPECT_TRUE(port->hasFocus());
  // Nothing is written to the entry until the checks pass: the port is still 0, not 4999.
  EXPECT_EQ(static_cast<const CParPultC&>(*entry->Param).PortServ, 0);
}

// One environment and one list of sent profiles serve two dialogs: the first is cancelled, the
// second is refused once for its empty name and then saves.
TEST(SaveProfileDialog, TheNameStopsAt32AndCancelSendsNothing) {
  TestRoot root;
  root.XMLCreateDoc();
  root.XMLLoadText(L"<PULT Name=\"Парк\"><DISP Name=\"Д1\"><STREET Name=\"у\"/></DISP></PULT>");
  std::vector<std::pair<std::wstring, std::wstring>> sent;
  vexo::SaveProfileEnv env;
  env.working = &root;
  env.save = [&](const std::wstring& type, const std::wstring& text) {
    sent.emplace_back(type, text);
    return true;
  };
  FakeBoxes boxes;
  {
    // The block destroys this dialog before the second is made, and with it the typed name.
    CSaveProfile dialog(env, &boxes);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // 33 letters are offered and the last is dropped.
    Type(dialog.NameEdit(), QString(33, QChar(u'я')));
    EXPECT_EQ(dialog.NameEdit()->text().size(), 32);
    dialog.TypeList()->setCurrentIndex(vexo::kProfileShared);
    Shot(dialog, "SaveProfile.png");
    Button(dialog, QStringLiteral("Отмена"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(sent.empty());
  }
  CSaveProfile dialog(env, &boxes);
  dialog.show();
  Button(dialog, QStringLiteral("Сохранить"))->click();
  // The refusal keeps the dialog open, so the same one goes on to save below.
  EXPECT_TRUE(dialog.isVisible()) << "an empty name";
  EXPECT_EQ(boxes.LastText(), L"Не введено имя профиля");
  Type(dialog.NameEdit(), QStringLiteral("Моя"));
  dialog.TypeList()->setCurrentIndex(vexo::kProfileShared);
  Button(dialog, QStringLiteral("Сохранить"))->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, L"4");
  // Searched for rather than compared whole: the test ties the sent document to the typed name,
  // not to the rest of its text.
  EXPECT_NE(sent[0].second.find(L"Name=\"Моя\""), std::wstring::npos);
}

// With no document in the root, saving fails before env.save is reached, and the caller of Run()
// gets the error.
TEST(SaveProfileDialog, ADocumentFailureEndsTheRunWithTheError) {
  TestRoot root;  // no document
  vexo::SaveProfileEnv env;
  env.working = &root;
  int calls = 0;
  // The comma counts the call and then yields true, the answer of a successful save.
  env.save = [&](const std::wstring&, const std::wstring&) { return ++calls, true; };
  FakeBoxes boxes;
  CSaveProfile dialog(env, &boxes);
  // Queued before Run(), which blocks; the timer fires once Run() handles events. Naming the
  // dialog as context drops the call if the dialog goes first.
  QTimer::singleShot(0, &dialog, [&] {
    Type(dialog.NameEdit(), QStringLiteral("x"));
    Button(dialog, QStringLiteral("Сохранить"))->click();
  });
  // The failure happens inside the button's click, yet it must come out of Run(), as exceptions
  // may not pass through Qt's event handling.
  EXPECT_THROW(dialog.Run(), ErrorXML);
  EXPECT_EQ(calls, 0);
}

}  // namespace
