// The connection dialog's "Новое" and "Изменить" in the program: they run the connection
// parameters dialog, and what it writes is kept in the connection list.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "console/app/tests/ProgramFixture.h"
#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/widgets/ParamConnect.h"
#include "console/model/ParPultC.h"

namespace {

namespace pc = vexo::pc;

class ParamConnectInProgram : public apptest::ProgramTest {};

TEST_F(ParamConnectInProgram, NewAndChangeRunTheDialogAndTheListKeepsTheEntry) {
  vexo::testing::FakeBoxes boxes;
  std::vector<bool> modes;
  auto options = Options("Zarvo", {});
  options.dialogBoxes = &boxes;
  options.runParamConnect = [&](CParamConnect& dialog) {
    // Noted before the name field is filled in: OnNew gives an empty name and so true, OnEdit the
    // stored name and so false, which makes the expected order {true, false}.
    modes.push_back(dialog.Logic().Values().name.empty());
    auto* name = static_cast<QLineEdit*>(dialog.Control(pc::kName));
    // Appending instead of replacing shows that the second run starts from what the first one
    // stored: "" becomes "Парк", then "ПаркПарк". With a single entry in the list afterwards, the
    // edit must have changed that entry and not added another.
    name->setText(name->text() + QStringLiteral("Парк"));
    static_cast<QLineEdit*>(dialog.Control(pc::kAddr))->setText(QStringLiteral("127.0.0.1"));
    static_cast<QLineEdit*>(dialog.Control(pc::kPortServ))->setText(QStringLiteral("5010"));
    static_cast<QLineEdit*>(dialog.Control(pc::kPortData))->setText(QStringLiteral("5011"));
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
  options.runConnect = [](CConnect& dialog) {
    dialog.Session().OnNew();
    dialog.Session().OnEdit();
    // The connection dialog ends without a connect, so InitInstance is expected to return false;
    // the list must keep the entry all the same.
    return false;
  };
  // The options are moved away here, so each hook has to be set before this line.
  m_program = std::make_unique<ZarvoProgram>(std::move(options));
  EXPECT_FALSE(m_program->InitInstance());
  EXPECT_EQ(modes, (std::vector<bool>{true, false}));
  EXPECT_EQ(boxes.asked.size(), 2u);
  CListDisp& list = m_program->Connections();
  ASSERT_EQ(list.Pults.size(), 1u);
  EXPECT_EQ(list.Pults[0]->Name, L"ПаркПарк");
  const auto& p = static_cast<const CParPultC&>(*list.Pults[0]->Param);
  EXPECT_EQ(p.AddrServ[0], L"127.0.0.1");
  EXPECT_EQ(p.PortServ, 5010);
  EXPECT_EQ(p.PortData, 5011);
  // Stored: a fresh list reads the entry back.
  CListDisp again(m_dir.Path(), vexo::SettingsEnv{});
  again.Open();
  ASSERT_EQ(again.Pults.size(), 1u);
  EXPECT_EQ(again.Pults[0]->Name, L"ПаркПарк");
}

}  // namespace
