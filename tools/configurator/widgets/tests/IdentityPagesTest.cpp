// The system, own network and directions pages and the direction editor as a user works them,
// each page alone over an image and all of them in the sheet against the simulated unit.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/link/crypto/LinkKey.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "platform/environment/Environment.h"
#include "platform/profile/AppProfile.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "tools/configurator/tests/ImageBytes.h"
#include "tools/configurator/widgets/DirectPage.h"
#include "tools/configurator/widgets/OneDirectDlg.h"
#include "tools/configurator/widgets/OwnPage.h"
#include "tools/configurator/widgets/SetranoDlg.h"
#include "tools/configurator/widgets/SystemPage.h"
#include "tools/configurator/widgets/tests/SheetSupport.h"

namespace {

using namespace std::chrono_literals;
using vexo::test::Bytes;
using vexo::test::DirectionRecord;
using vexo::test::FieldText;
using vexo::test::Line;
using vexo::test::OwnStateAnswer;

std::string Shot(const char* name) { return std::string(VEXO_BINARY_DIR) + "/" + name + ".png"; }

// Events are processed between show and grab so that the layout and painting are done when the
// picture is taken. ASSERT_TRUE in a helper leaves just the helper: a failed save marks the test
// as failed but the test runs on.
void SavePicture(QWidget& w, const char* name, QSize size = {760, 520}) {
  w.resize(size);
  w.show();
  QApplication::processEvents();
  ASSERT_TRUE(w.grab().save(QString::fromStdString(Shot(name))));
}

// The name must be the object name of a line edit somewhere below the page, since findChild gives
// null for an unknown one. The result is UTF-8, so it compares directly with the Russian literals.
std::string Text(QWidget& page, const char* name) {
  return page.findChild<QLineEdit*>(name)->text().toStdString();
}

// What a page said and sent.
struct Said {
  std::vector<std::wstring> warnings;
  std::vector<std::wstring> questions;
  // The answer given to the page's questions; a test sets it to false to decline.
  bool yes = true;
  std::vector<std::string> sent;  // "<command>:<hex data>"

  // Replaces the page's three ways out with recorders. They go in before SetActive because
  // activation may already send: the system page asks for the time there. The callbacks hold this
  // object's address, so it must stay in place while the page can still call them. A command 8
  // with the data byte 1 is recorded as "8:01", a command 4 without data as "4:".
  void Hook(CParamPage& page) {
    page.warn = [this](const std::wstring& t) { warnings.push_back(t); };
    page.ask = [this](const std::wstring& t, const std::wstring&) {
      questions.push_back(t);
      return yes;
    };
    page.send = [this](std::uint8_t command, std::span<const std::uint8_t> data, std::int32_t) {
      std::string s = std::to_string(command) + ":";
      for (const auto b : data) s += vexo::ToUtf8(vexo::Format(L"%02X", b));
      sent.push_back(s);
    };
    // Made current as the sheet does it: the fields come from the image.
    page.SetActive();
  }
};

// Leaving the page as the sheet does: false when it refused (and said why).
bool Leaves(CParamPage& page) {
  // KillActive hands back the refusal without showing it; ShowRefusal is the step that brings its
  // text to the warn callback, and so into Said::warnings.
  const auto refused = page.KillActive();
  if (refused) page.ShowRefusal(*refused);
  return !refused;
}

// The application object m_app comes from the base fixture. The tests build their pages over
// images made by Unit, except the last one, which reads its memory from the simulated unit.
class IdentityPages : public SetranoAppTest {
 protected:
  // A unit of that type and layout with its whole image read and erased.
  CParamImage Unit(std::uint8_t type, std::uint8_t layout, std::uint8_t features = 0x02) {
    // The identification is 17 bytes: type at 0, layout at 10, feature bits at 15, the rest zero.
    // The default 0x02 gives a unit with the time service, 0 one without it, and 0x03 adds the
    // extended area.
    CParamImage image;
    Bytes ident(17, 0);
    ident[0] = type;
    ident[10] = layout;
    ident[15] = features;
    image.TakeIdentification(ident);
    return image;
  }
  // The tests set this before they build the page or the dialog, so both start with the setting in
  // place.
  void ChgMacAddr(bool on) {
    vexo::AppProfile(L"Setrano").WriteProfileString(L"Param", L"ChgMacAddr", on ? L"1" : L"0");
  }
};

// Takes the system page through one life: shown over erased memory, refused four times, left with
// valid values, then given two time answers. The refusals must leave the image unwritten, which
// the later checks of the written bytes rely on.
TEST_F(IdentityPages, SystemShowsTheErasedIdentityOnLightGreenAndChecksOnLeaving) {
  ChgMacAddr(true);
  CParamImage image = Unit(14, 1);
  // A zone byte of 60 puts the list on its entry at index kZoneCount, and leaving the page turns
  // the byte into 0xFF.
  image.SetParamByte(1053, Bytes{60});
  CSystem page(m_app, image);
  Said said;
  said.Hook(page);
  EXPECT_EQ(Text(page, "ident"), "1");
  EXPECT_TRUE(page.findChild<QLineEdit*>("ident")->styleSheet().contains("#80ff80"));
  EXPECT_EQ(page.findChild<QComboBox*>("zone")->currentIndex(), kZoneCount);
  EXPECT_EQ(page.findChild<QLineEdit*>("key")->echoMode(), QLineEdit::Password);
  // Activation has asked for the time once, with nothing else sent.
  EXPECT_EQ(said.sent, std::vector<std::string>{"8:01"});
  struct Case {
    const char* name;
    const char* field;
    QString text;
    std::wstring warning;
  };
  // Each text fails for one reason. 16711679 is one above the highest identifier, and 16711678 is
  // accepted further down. The MAC with a G has the full twelve characters, so the letter alone
  // refuses it; the next has valid digits but one too few.
  const Case cases[] = {
      {"identifier past the link's", "ident", "16711679", L"Введите целое число от 1 до 16711678."},
      {"a G in the MAC", "mac", "0011223344G5", m_app.LoadStr(123)},
      {"eleven MAC digits", "mac", "00112233445", m_app.LoadStr(124)},
      {"a key without its repetition", "key", "Lift2024", m_app.LoadStr(125)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QLineEdit* edit = page.findChild<QLineEdit*>(c.field);
    const QString before = edit->text();
    edit->setText(c.text);
    // setText emits textChanged but not textEdited, which Qt keeps for typing. The signal is sent
    // by hand so that the page takes the text as the user's.
    emit edit->textEdited(c.text);
    said.warnings.clear();
    EXPECT_FALSE(Leaves(page));
    EXPECT_EQ(said.warnings, std::vector<std::wstring>{c.warning});
    // A refusal on another field must also keep the identifier at 1025 from being written.
    EXPECT_FALSE(image.Written(1025));
    // Put back so that the next case is refused for its own field and not for this one.
    edit->setText(before);
  }
  page.findChild<QLineEdit*>("ident")->setText("16711678");
  for (const char* field : {"key", "repeat"}) page.findChild<QLineEdit*>(field)->setText("Lift2024");
  int modified = 0;
  page.onModified = [&] { ++modified; };
  EXPECT_TRUE(Leaves(page));
  // The identifier, the key and the zone change in one leave, yet the page reports a change once.
  EXPECT_EQ(modified, 1);
  EXPECT_TRUE(m_app.m_newKey);
  EXPECT_EQ(ReadIdent(image, 1025), 16711678u);
  EXPECT_EQ(image.Byte(1035), CLinkKey::FromPhrase(L"Lift2024").m_key[0]);
  EXPECT_EQ(image.Byte(1053), 0xFF);  // the empty entry
  // The background has gone from light green to light yellow now that the identifier is written.
  EXPECT_TRUE(page.findChild<QLineEdit*>("ident")->styleSheet().contains("#ffff80"));
  // The unit's answer of time 0.
  page.OnAnswer(8, Bytes{1, 28, 0, 0, 0, 0, 0, 50});
  // This answer differs from the next one in bytes 2 to 5 alone. With these four at zero both the
  // time and its source read "not defined", whatever the other bytes say.
  EXPECT_EQ(Text(page, "localTime"), "not defined");
  EXPECT_EQ(Text(page, "timeSource"), "not defined");
  page.OnAnswer(8, Bytes{1, 28, 0x59, 0x00, 0xE3, 0xE9, 0, 50});
  EXPECT_EQ(Text(page, "localTime"), "06.05.2024 10:08:09");
  EXPECT_EQ(Text(page, "timeSource"), "Eth NTP");
  EXPECT_TRUE(page.findChild<QLineEdit*>("localTime")->styleSheet().contains("#00ff00"));
  SavePicture(page, "Setrano-system");
}

// With the identity closed, leaving must still write the rest: the ping lock arrives at 1052 as 1,
// while the identifier at 1025, the bytes from 1029 and the key at 1035 stay unwritten.
TEST_F(IdentityPages, SystemWithoutChgMacAddrNeverWritesTheIdentity) {
  ChgMacAddr(false);
  CParamImage image = Unit(6, 1, 0);
  CSystem page(m_app, image);
  page.SetActive();
  EXPECT_FALSE(page.findChild<QLineEdit*>("ident")->isEnabled());
  EXPECT_FALSE(page.findChild<QComboBox*>("zone")->isEnabled());  // no time service
  page.findChild<QCheckBox*>("ping")->setChecked(true);
  EXPECT_TRUE(Leaves(page));
  EXPECT_FALSE(image.Written(1025));
  EXPECT_FALSE(image.Written(1029));
  EXPECT_FALSE(image.Written(1035));
  EXPECT_EQ(image.Byte(1052), 1);
}

// Covers the interface choice by unit layout, the live state and the writing of static addresses.
// The page draws from the OwnState it was built with: TakeOwnState fills it first, and OnAnswer
// then gets empty data and still shows the new values.
TEST_F(IdentityPages, OwnShowsTheInterfaceAsTheUnitTellsIt) {
  struct Case {
    const char* name;
    std::uint8_t type, layout;
    bool pppoe;
  };
  for (const Case& c : {Case{"type 12 layout 1", 12, 1, false}, Case{"type 12 layout 2", 12, 2, true}}) {
    SCOPED_TRACE(c.name);
    CParamImage image = Unit(c.type, c.layout);
    OwnState state;
    COwn page(m_app, image, state);
    // isVisible is false for a child of a window not yet shown, so without this the layout 2 case
    // would fail.
    page.show();
    EXPECT_EQ(page.findChild<QRadioButton*>("PPPoE")->isVisible(), c.pppoe);
  }
  CParamImage image = Unit(14, 1);
  OwnState state;
  COwn page(m_app, image, state);
  Said said;
  said.Hook(page);
  EXPECT_EQ(page.findChild<QLineEdit*>("password")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Text(page, "dataPort"), "46000");
  EXPECT_FALSE(page.findChild<QLineEdit*>("ip")->isEnabled());
  // Type 2 reads as PPPoE, and status 140 has no text of its own, so its number is shown. The
  // length of 41 bytes includes the DNS address, which the 40-byte answer below leaves out.
  TakeOwnState(state, OwnStateAnswer(2, 140, 41));
  page.OnAnswer(4, {});
  EXPECT_EQ(Text(page, "stateType"), "PPPoE");
  EXPECT_EQ(Text(page, "stateMask"), "0.0.0.0");
  EXPECT_EQ(Text(page, "stateGateway"), "0.0.0.0");
  EXPECT_EQ(Text(page, "stateText"), "Status 140");
  EXPECT_EQ(Text(page, "stateDns"), "8.8.4.4");
  EXPECT_EQ(Text(page, "cable"), "Кабель включен");
  Bytes shorter = OwnStateAnswer(0, 26, 40);
  // Byte 1 turns up as the second byte of the MAC, which proves that the shorter answer was drawn
  // although the DNS line keeps its old text.
  shorter[1] = 0x77;
  TakeOwnState(state, shorter);
  page.OnAnswer(4, {});
  EXPECT_EQ(Text(page, "stateDns"), "8.8.4.4");  // a 40-byte answer keeps it
  EXPECT_EQ(Text(page, "stateMac"), "00772B3C4D5E");
  EXPECT_EQ(Text(page, "stateText"), "CONNECT ESTABLISHED");
  // Static opens the addresses; leaving writes them and the refused port keeps the page.
  page.findChild<QRadioButton*>("static")->click();
  EXPECT_TRUE(page.findChild<QLineEdit*>("ip")->isEnabled());
  EXPECT_FALSE(page.findChild<QLineEdit*>("password")->isEnabled());
  page.findChild<QLineEdit*>("ip")->setText("10.1.2.3");
  // One below the lowest allowed port, 5000.
  page.findChild<QLineEdit*>("voicePort")->setText("4999");
  EXPECT_FALSE(Leaves(page));
  EXPECT_EQ(said.warnings, std::vector<std::wstring>{L"Введите целое число от 5000 до 65535."});
  page.findChild<QLineEdit*>("voicePort")->setText("46002");
  EXPECT_TRUE(Leaves(page));
  EXPECT_EQ(image.Byte(1280), 1);
  // The address is stored high byte first: 10, 1, 2 and 3 become 0x0A010203. The voice port at
  // 1283 has the same order.
  EXPECT_EQ(ReadBigEndian(image, 1285, 4), 0x0A010203u);
  EXPECT_EQ(ReadBigEndian(image, 1283, 2), 46002u);
  page.findChild<QPushButton*>("refresh")->click();
  // The recorder was in place from activation on, so this also shows that opening the page sent
  // nothing; the one request is the button's.
  EXPECT_EQ(said.sent, std::vector<std::string>{"4:"});
  SavePicture(page, "Setrano-own");
}

// The editor as the user fills and confirms it.
std::function<int(COneDirect&)> Editor(std::function<void(COneDirect&)> fill) {
  // Stands in for running the dialog: fills the editor, confirms it by a direct call and returns
  // the result, with no event loop to block the test. The returned function keeps its own copy of
  // fill; what fill itself captures by reference must still be alive when the page opens the
  // editor.
  return [fill](COneDirect& editor) {
    fill(editor);
    editor.OnOK();
    return editor.result();
  };
}

// Follows the list from three records to eight and back to seven, then reads the live states in
// two parts. Row and record numbers agree here because the records are filled from 0 without gaps.
TEST_F(IdentityPages, DirectionsListAndEditThroughTheEditor) {
  CParamImage image = Unit(14, 1);
  image.SetParamByte(DirectionAddress(0), DirectionRecord(1, 100, 0xC0A8010A));
  image.SetParamByte(DirectionAddress(1), DirectionRecord(0, 200, 0));
  image.SetParamByte(DirectionAddress(2), DirectionRecord(2, 300, 0xC0A8010C));
  CDirect page(m_app, image);
  Said said;
  said.Hook(page);
  CListDirect& list = page.List();
  ASSERT_EQ(list.topLevelItemCount(), 3);
  EXPECT_EQ(list.topLevelItem(1)->text(1).toStdString(), "-");
  EXPECT_EQ(list.topLevelItem(1)->text(2).toStdString(), "-");
  EXPECT_EQ(list.topLevelItem(2)->text(1).toStdString(), "*192.168.1.12");
  EXPECT_EQ(list.topLevelItem(2)->text(5).toStdString(), "5");
  // With no row chosen and room left the menu offers 102 alone; with the list full and a row
  // chosen it offers 103 and 104.
  EXPECT_EQ(page.MenuItems(), std::vector<std::uint32_t>{102});
  // The insert takes the record of kind 0 first.
  int opened = -1;
  page.runEditor = Editor([&](COneDirect& e) {
    // Read before it is overwritten: the 200 shows that the editor opened on the existing record 1
    // and not on the free record 3.
    opened = std::stoi(e.findChild<QLineEdit*>("ident")->text().toStdString());
    e.findChild<QLineEdit*>("ident")->setText("250");
    e.findChild<QLineEdit*>("ip")->setText("10.0.0.25");
  });
  page.findChild<QPushButton*>("insert")->click();
  EXPECT_EQ(opened, 200);
  EXPECT_EQ(image.Byte(DirectionAddress(1)), 1);
  EXPECT_EQ(list.topLevelItem(1)->text(1).toStdString(), "10.0.0.25");
  EXPECT_TRUE(page.Modified());
  // Records 3 to 7 get the identifiers 1003 to 1007. That makes eight rows, after which the insert
  // button is closed.
  for (int i = 3; i < 8; ++i) {
    page.runEditor = Editor([i](COneDirect& e) {
      e.findChild<QLineEdit*>("ident")->setText(QString::number(1000 + i));
      e.findChild<QLineEdit*>("ip")->setText("10.0.0.9");
    });
    page.Insert();
  }
  ASSERT_EQ(list.topLevelItemCount(), 8);
  EXPECT_FALSE(page.findChild<QPushButton*>("insert")->isEnabled());
  list.setCurrentItem(list.topLevelItem(7));
  EXPECT_EQ(page.MenuItems(), (std::vector<std::uint32_t>{103, 104}));
  // Declined first, so the list must keep its eight rows; the same call with a yes then removes
  // the row and erases the record's first byte to 0xFF.
  said.yes = false;
  page.Delete();
  EXPECT_EQ(said.questions, std::vector<std::wstring>{m_app.LoadStr(117) + L"1007 ) ?"});
  EXPECT_EQ(list.topLevelItemCount(), 8);
  said.yes = true;
  page.Delete();
  EXPECT_EQ(list.topLevelItemCount(), 7);
  EXPECT_TRUE(page.findChild<QPushButton*>("insert")->isEnabled());
  EXPECT_EQ(image.Byte(DirectionAddress(7)), 0xFF);
  // The live states: the first answer asks for the others, the last draws them.
  page.findChild<QPushButton*>("refresh")->click();
  EXPECT_EQ(said.sent, std::vector<std::string>{"5:01"});
  page.OnAnswer(5, Bytes{1, 2, 3, 0, 100, 0, 0, 192, 168, 1, 10, 0xB3, 0xB0, 0xB3, 0xB1, 0x10, 15});
  // Bytes 0 and 1 say part 1 of 2, so the page asks for part 2 and lists nothing until that has
  // come.
  EXPECT_EQ(said.sent.back(), "5:02");
  EXPECT_EQ(page.StatusList().topLevelItemCount(), 0);
  page.OnAnswer(5, Bytes{2, 2, 0, 0, 44, 1, 0, 10, 0, 0, 2, 0xB3, 0xB0, 0xB3, 0xB1, 0x00, 15});
  // The parts carry the identifiers 100 and 300, the latter as 44, 1, 0 with the low byte first:
  // 44 + 256. Just the first remains in the list.
  ASSERT_EQ(page.StatusList().topLevelItemCount(), 1);  // idle on its main address: not listed
  EXPECT_EQ(page.StatusList().topLevelItem(0)->text(3).toStdString(), "192.168.1.10");
  EXPECT_EQ(page.StatusList().topLevelItem(0)->text(6).toStdString(), "1");
  SavePicture(page, "Setrano-directions");
}

// Runs the editor on record 0 through four refusals and two accepted sets. A refusal gives one
// warning and then one question, and the answer to the question decides whether the editor stays
// open.
TEST_F(IdentityPages, TheEditorRefusesAndAsksWhetherToGoOn) {
  CParamImage image = Unit(14, 1, 0x03);  // with the extended area
  image.SetParamByte(DirectionAddress(0), DirectionRecord(1, 100, 0xC0A8010A));
  image.SetParamByte(DirectionAddress(1), DirectionRecord(1, 200, 0xC0A8010B));
  // Taken once for all cases: row 0 holds the identifier 100 and row 1 holds 200. That is why 200
  // is refused as taken, while 100 is the edited record's own.
  const auto rows = DirectionRows(image, true);
  struct Case {
    const char* name;
    std::function<void(COneDirect&)> fill;
    std::uint32_t message;  // 0: accepted
    bool goOn;
  };
  auto set = [](COneDirect& e, const char* field, const char* text) {
    e.findChild<QLineEdit*>(field)->setText(text);
  };
  const Case cases[] = {
      {"neither address nor domain", [&](COneDirect& e) { set(e, "ip", "0.0.0.0"); }, kStrNoAddress, true},
      {"alternative without its address",
       [&](COneDirect& e) {
         e.findChild<QCheckBox*>("alternative")->setChecked(true);
         set(e, "altIp", "0.0.0.0");
       },
       kStrNoAltAddress, true},
      {"equal ports, leaving", [&](COneDirect& e) { set(e, "voicePort", "46000"); }, kStrSamePorts, false},
      {"another row's identifier", [&](COneDirect& e) { set(e, "ident", "200"); }, kStrIdentTaken, true},
      {"its own identifier", [&](COneDirect& e) { set(e, "ident", "100"); }, 0, true},
      {"a domain in place of the address",
       [&](COneDirect& e) {
         set(e, "ip", "0.0.0.0");
         set(e, "domain", "unit.example");
         // Checked inside fill, before OnOK: typing a domain closes the address and the
         // alternative at once.
         EXPECT_FALSE(e.findChild<QLineEdit*>("ip")->isEnabled());
         EXPECT_FALSE(e.findChild<QCheckBox*>("alternative")->isEnabled());
       },
       0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> warnings, questions;
    // A fresh editor and fresh lists for each case, so the counts below belong to that case alone.
    // The image is shared, and what an accepted case stores is there for the next.
    COneDirect editor(
        image, 0, rows, [&](std::uint32_t id) { return m_app.LoadStr(id); },
        [&](const std::wstring& t) { warnings.push_back(t); },
        [&](const std::wstring& t, const std::wstring& caption) {
          // Text and caption are joined so that one comparison covers both.
          questions.push_back(t + L"|" + caption);
          return c.goOn;
        });
    c.fill(editor);
    editor.OnOK();
    if (c.message == 0) {
      EXPECT_TRUE(warnings.empty());
      EXPECT_EQ(editor.result(), QDialog::Accepted);
    } else {
      EXPECT_EQ(warnings, std::vector<std::wstring>{m_app.LoadStr(c.message)});
      EXPECT_EQ(questions, std::vector<std::wstring>{L"Продолжить работу с панелью ?|Подтверждение"});
      EXPECT_EQ(editor.result(), c.goOn ? 0 : int(QDialog::Rejected));
    }
  }
  // Stored by the last case, the one accepted with a domain; this is why its place at the end
  // matters.
  EXPECT_EQ(ReadZeroText(image, DomainAddress(0)), L"unit.example");
  COneDirect editor(
      image, 0, rows, [&](std::uint32_t id) { return m_app.LoadStr(id); }, [](const std::wstring&) {},
      [](const std::wstring&, const std::wstring&) { return true; });
  SavePicture(editor, "Setrano-direction-editor", editor.sizeHint());
}

// The sheet as the user meets it on a unit of type 14: its pages with the unit's memory and live
// answers; a new key saved goes to the unit masked in the packet log.
TEST_F(IdentityPages, TheSheetShowsThePagesOfTheSimulatedUnit) {
  // The simulator takes the key in hex, the dialog takes the phrase it is made from. Both must
  // come from the same phrase for the connection to succeed.
  const std::string key = vexo::ToUtf8(CLinkKey::FromPhrase(L"Lift2024").ToHex());
  vexo::test::UnitSimProcess unit({"--ident", "1234", "--identify", "--type", "14", "--key", key});
  ChgMacAddr(false);
  CSetranoDlg dlg(m_app);
  dlg.show();
  for (auto* r : dlg.findChildren<QRadioButton*>())
    if (r->text().contains("IP")) r->click();
  dlg.findChild<QLineEdit*>("ident")->setText("1234");
  dlg.findChild<QLineEdit*>("key")->setText("Lift2024");
  dlg.findChild<QLineEdit*>("address")->setText("127.0.0.1");
  dlg.findChild<QLineEdit*>("ipPort")->setText(QString::number(unit.Port()));
  bool pages = false;
  dlg.onPages = [&] { pages = true; };
  for (auto* b : dlg.findChildren<QPushButton*>())
    if (b->text() == "Подключиться") b->click();
  // Answers are handled in the event loop, so the wait has to process events itself, for up to 20
  // ms a turn and about ten seconds in total. The condition is tested once more at the end, so one
  // met in the last turn still counts.
  auto runUntil = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  };
  ASSERT_TRUE(runUntil([&] { return pages; }));
  QStringList tabs;
  for (int i = 0; i < dlg.Sheet().count(); ++i) tabs << dlg.Sheet().tabText(i);
  // The order is fixed for the first two tabs; the others need just be present.
  EXPECT_TRUE(tabs.join(",").startsWith("Отключение,Система")) << tabs.join(",").toStdString();
  EXPECT_TRUE(tabs.contains("Собственные"));
  EXPECT_TRUE(tabs.contains("Связи"));
  CParamPage* system = dlg.ParamPage("Система");
  ASSERT_TRUE(system);
  // The time service answers the page's question on its own.
  ASSERT_TRUE(runUntil([&] { return Text(*system, "timeSource") == "Eth NTP"; }));
  EXPECT_EQ(Text(*system, "unitZone"), "UTC-9:30 Маркизские острова");
  EXPECT_EQ(Text(*system, "ident"), "1234");
  EXPECT_EQ(Text(*system, "ntp"), "pool.ntp.org");
  dlg.resize(900, 600);
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-sheet-system"))));
  // A knob of the unit: its time unknown.
  unit.Command("state time 0");
  // Waits until the simulator reports the new state; otherwise the refresh could overtake the
  // command and bring the old time. The lines add up over the run, so the next state command waits
  // for two.
  ASSERT_TRUE(unit.WaitLines(Line("STATE"), 1));
  system->findChild<QPushButton*>("refresh")->click();
  ASSERT_TRUE(runUntil([&] { return Text(*system, "localTime") == "not defined"; }));

  CParamPage* own = dlg.ParamPage("Собственные");
  ASSERT_TRUE(own);
  // Read before this page has been made current for the first time: its live state was already
  // filled in.
  EXPECT_EQ(Text(*own, "stateIp"), "192.168.1.50");
  EXPECT_EQ(Text(*own, "stateText"), "CONNECT ESTABLISHED");
  unit.Command("state own-state 140");
  ASSERT_TRUE(unit.WaitLines(Line("STATE"), 2));
  dlg.Sheet().setCurrentWidget(own);
  own->findChild<QPushButton*>("refresh")->click();
  ASSERT_TRUE(runUntil([&] { return Text(*own, "stateText") == "Status 140"; }));
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-sheet-own"))));

  // The cast opens up List, StatusList and Refresh. It is unchecked, so the title must be that of
  // the CDirect page; the assertion below catches just a missing page.
  auto* direct = static_cast<CDirect*>(dlg.ParamPage("Связи"));
  ASSERT_TRUE(direct);
  dlg.Sheet().setCurrentWidget(direct);
  ASSERT_EQ(direct->List().topLevelItemCount(), 2);
  EXPECT_EQ(direct->List().topLevelItem(1)->text(1).toStdString(), "*192.168.1.11");
  direct->Refresh();
  ASSERT_TRUE(runUntil([&] { return direct->StatusList().topLevelItemCount() == 2; }));
  EXPECT_EQ(direct->StatusList().topLevelItem(1)->text(2).toStdString(), "200");
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-sheet-directions"))));

  // A key without its repetition keeps the system page.
  dlg.Sheet().setCurrentWidget(system);
  std::vector<std::wstring> warnings;
  system->warn = [&](const std::wstring& t) { warnings.push_back(t); };
  auto* keyEdit = system->findChild<QLineEdit*>("key");
  keyEdit->setText("Newkey77");
  emit keyEdit->textEdited("Newkey77");
  dlg.Sheet().setCurrentWidget(own);
  // The switch to the other tab was refused, so the sheet is back on the system page and has given
  // the one warning.
  EXPECT_EQ(dlg.Sheet().currentWidget(), system);
  EXPECT_EQ(warnings, std::vector<std::wstring>{m_app.LoadStr(125)});
  // A new key typed on the system page and saved: the unit gets it, the log never shows it.
  for (const char* field : {"key", "repeat"}) {
    auto* edit = system->findChild<QLineEdit*>(field);
    edit->setText("Newkey77");
    emit edit->textEdited("Newkey77");
  }
  ASSERT_EQ(SaveAnsweringYes(dlg), CParamSave::State::kDone);
  ASSERT_TRUE(unit.WaitLines(Line("SAVE"), 1));
  const CLinkKey newKey = CLinkKey::FromPhrase(L"Newkey77");
  // Collects the packet in which the unit received the new key. The rfind from position 0 is a
  // prefix test, and if several packets match, the last one is kept.
  std::string written;
  for (const auto& l : unit.Lines())
    if (Line("RX", {{"kind", 4}, {"sub", 3}})(l) && FieldText(l, "data").rfind("8100044001", 0) == 0)
      written = FieldText(l, "data");
  // Ten hex digits stand before the memory bytes. The key begins 11 bytes into them, at 1035
  // counted from 1024, and is 16 bytes long, so 27 bytes are needed. The size is asserted first
  // because substr throws when it starts past the end.
  ASSERT_GE(written.size(), 10u + 2 * 27);
  EXPECT_EQ(written.substr(10 + 2 * 11, 32), vexo::ToUtf8(newKey.ToHex()));
  for (auto* b : dlg.findChildren<QPushButton*>())
    if (b->text() == "Отключиться") b->click();
  // The log is stopped before its files are read, so that nothing is still being added to them.
  m_app.m_packetLog->Stop();
  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(m_dir.Path() / "LogCfg")) {
    std::ifstream in(e.path());
    log += std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string spaced;
  // The log writes bytes apart, as the masked " ** ** **" below shows, so the key's first eight
  // bytes are put in the same form. Searching for the unbroken hex would find nothing even in an
  // unmasked log.
  for (std::size_t i = 0; i < 8; ++i) spaced += " " + vexo::ToUtf8(newKey.ToHex()).substr(2 * i, 2);
  EXPECT_EQ(log.find(spaced), std::string::npos);
  // An empty log would pass the check above. These two prove that packets were logged and that
  // masked bytes are among them.
  EXPECT_NE(log.find("> "), std::string::npos);
  EXPECT_NE(log.find(" ** ** **"), std::string::npos);
}

}  // namespace

// The tests need their own main because a QApplication must exist before the first widget. The
// platform is chosen before it is built, since Qt reads the variable then, and the 1 replaces a
// value already set, so the tests run without a display everywhere.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  InstallToolRussian(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
