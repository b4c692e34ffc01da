// Setrano's voice, link timing, statistics, WiFi, announcer and MQTT pages: each on its own over
// an image, as the user works its controls, and in the sheet against the simulated unit, which
// answers their live questions. Every page leaves its picture in the build folder.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/link/crypto/LinkKey.h"
#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "platform/environment/Environment.h"
#include "platform/profile/AppProfile.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "tools/configurator/widgets/LinkPage.h"
#include "tools/configurator/widgets/MqttPage.h"
#include "tools/configurator/widgets/RinPage.h"
#include "tools/configurator/widgets/SetranoDlg.h"
#include "tools/configurator/widgets/StatisticPage.h"
#include "tools/configurator/widgets/VoicePage.h"
#include "tools/configurator/widgets/WiFiPage.h"
#include "tools/configurator/widgets/tests/SheetSupport.h"

namespace {

using namespace std::chrono_literals;
using vexo::test::FieldText;
using vexo::test::Line;

std::string Shot(const std::string& name) { return std::string(VEXO_BINARY_DIR) + "/" + name + ".png"; }

// One request as the page handed it to send. The defaulted comparison covers all three members, so
// an expectation on a Sent pins the command, the payload and the subkind together.
struct Sent {
  std::uint8_t command;
  std::vector<std::uint8_t> data;
  std::int32_t subkind;
  bool operator==(const Sent&) const = default;
};

// Pages are built straight over m_image, with no sheet around them. The callbacks installed by
// Show capture the fixture, and each test holds its page in a local variable, so the page is gone
// before the lists it reports to. GoogleTest makes a new fixture per test, which is why the lists
// and the count start empty.
class PageTest : public SetranoAppTest {
 protected:
  // The page made current as the sheet does it, its requests and refusals kept.
  template <class Page>
  std::unique_ptr<Page> Show() {
    auto page = std::make_unique<Page>(m_app, m_image);
    // The callbacks go in before SetActive: a live page sends its first question on becoming
    // current, and the statistics test expects that question right after Show.
    page->send = [this](std::uint8_t c, std::span<const std::uint8_t> d, std::int32_t s) {
      // The bytes are copied out of the span, so the record does not depend on the page's buffer
      // after the call.
      m_sent.push_back({c, {d.begin(), d.end()}, s});
    };
    page->onModified = [this] { ++m_modified; };
    page->warn = [this](const std::wstring& text) { m_refusals.push_back(text); };
    page->resize(460, 470);
    page->show();
    page->SetActive();
    return page;
  }
  // Image bytes have to be in place before Show, which lets the page read and even mend them.
  // Bytes that no test puts read as erased, 0xFF: two bytes put at 1216 show as 01 02 FF.
  void Put(std::size_t at, std::vector<std::uint8_t> bytes) { m_image.SetParamByte(at, bytes); }
  template <class W>
  W* Find(QWidget& page, const char* name) {
    // The lookup goes by object name and type together, so a renamed control or one of another
    // class ends here with its name in the report. EXPECT is used because an ASSERT cannot return
    // from a function with a result.
    W* w = page.findChild<W*>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
  static void Save(QWidget& page, const std::string& name) {
    ASSERT_TRUE(page.grab().save(QString::fromStdString(Shot(name))));
  }

  CParamImage m_image;
  std::vector<Sent> m_sent;
  std::vector<std::wstring> m_refusals;
  int m_modified = 0;
};

TEST_F(PageTest, VoiceShowsAutoAtSevenAndStoresFifteen) {
  // Slider 0 works on byte 1088, slider 2 on 1090 and slider 3 on 1091. For the first, 15 means
  // automatic and is shown as a disabled slider at 7; for the last, 15 is an ordinary value.
  Put(1088, {15, 9, 3, 0xFF});
  auto page = Show<CVoice>();
  auto* cabin = Find<QSlider>(*page, "slider0");
  EXPECT_EQ(cabin->value(), 7);
  EXPECT_FALSE(cabin->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>(*page, "autoCabin")->isChecked());
  EXPECT_EQ(Find<QSlider>(*page, "slider3")->value(), 15);  // erased: the top of its range
  Save(*page, "Setrano-page-voice");
  // KillActive yields a refusal or nothing. Nothing means that the page may be left and that its
  // values are now in the image, so the image is checked after it.
  EXPECT_FALSE(page->KillActive());
  EXPECT_EQ(m_image.Byte(1088), 15);
  EXPECT_EQ(m_image.Byte(1091), 15);
  EXPECT_EQ(m_modified, 1);  // the erased byte became 15
  // Clearing "Авто" frees the slider; leaving stores where it stands.
  Find<QCheckBox>(*page, "autoCabin")->click();
  EXPECT_TRUE(cabin->isEnabled());
  // The slider still stands at 7, the place it was given for automatic, so the byte goes from 15
  // to 7 and counts as the second modification.
  EXPECT_FALSE(page->KillActive());
  EXPECT_EQ(m_image.Byte(1088), 7);
  EXPECT_EQ(m_modified, 2);
  // Ticking it again: 15 stored, the slider back at 7 whatever it showed.
  Find<QCheckBox>(*page, "autoRoom")->click();
  EXPECT_FALSE(Find<QSlider>(*page, "slider2")->isEnabled());
  EXPECT_FALSE(page->KillActive());
  EXPECT_EQ(m_image.Byte(1090), 15);
  EXPECT_EQ(Find<QSlider>(*page, "slider2")->value(), 7);
}

TEST_F(PageTest, LinkTimingStoresItsUnitsAndRefusesARangeBreach) {
  auto page = Show<CLink>();
  EXPECT_EQ(Find<QSpinBox>(*page, "edit1014")->value(), 180);  // erased
  // The fields and their bytes use different units: 10 is stored as 100, 600 as 60 and 40 as 240.
  // Without a conversion 600 would not fit into a byte at all.
  Find<QSpinBox>(*page, "edit1012")->setValue(10);
  Find<QSpinBox>(*page, "edit1014")->setValue(600);
  Find<QSpinBox>(*page, "edit1015")->setValue(40);
  EXPECT_GT(m_modified, 0);
  Save(*page, "Setrano-page-link");
  EXPECT_FALSE(page->KillActive());
  EXPECT_EQ(m_image.Byte(1153), 100);
  EXPECT_EQ(m_image.Byte(1155), 60);
  EXPECT_EQ(m_image.Byte(1156), 240);
  // QSpinBox clamps setValue to its own range, so that range must reach beyond 10 for this test to
  // work. The limit of 1 to 10 is enforced on leaving, where the user gets a message instead of a
  // silent correction.
  Find<QSpinBox>(*page, "edit1011")->setValue(11);
  const auto refused = page->KillActive();
  ASSERT_TRUE(refused);
  // KillActive only returns the refusal; the text reaches the warn callback when ShowRefusal is
  // called, so the caller decides when the user sees it.
  page->ShowRefusal(*refused);
  EXPECT_EQ(m_refusals, std::vector<std::wstring>{L"Введите целое число от 1 до 10."});
  EXPECT_EQ(m_image.Byte(1152), 5);  // nothing written
  // The standard values replace the 11 that blocked the page, so the next leave passes.
  Find<QPushButton>(*page, "standard")->click();
  EXPECT_EQ(Find<QSpinBox>(*page, "edit1018")->value(), 80);
  EXPECT_FALSE(page->KillActive());
}

TEST_F(PageTest, StatisticsAsksTheUnitAndFillsWhatItAnswers) {
  Put(1216, {0x01, 0x02});
  auto page = Show<CStatistic>();
  // Becoming current is enough to ask: one request with payload 0. The button further down sends
  // the same command with payload 1.
  EXPECT_EQ(m_sent, (std::vector<Sent>{{7, {0}, 3}}));
  EXPECT_EQ(Find<QLineEdit>(*page, "codes")->text().left(9), " 01 02 FF");
  // Counters are four bytes, lowest first: 0x39, 0x30, 0, 0 is 0x3039, which is 12345. One answer
  // of four bytes carries just the first counter, and the others keep their 0.
  page->OnAnswer(7, std::vector<std::uint8_t>{0x39, 0x30, 0, 0});
  EXPECT_EQ(Find<QLineEdit>(*page, "counter1047")->text(), "12345");
  for (const char* other : {"counter1046", "counter1048", "counter1053"})
    EXPECT_EQ(Find<QLineEdit>(*page, other)->text(), "0");
  Find<QPushButton>(*page, "clear")->click();
  EXPECT_EQ(m_sent.back(), (Sent{7, {1}, 3}));
  // The zero appears on the click itself, before any answer to the clear request has come.
  EXPECT_EQ(Find<QLineEdit>(*page, "counter1047")->text(), "0");
  // 32 bytes fill eight counters. Each consists of four ones, 0x01010101, which is 16843009 in
  // decimal.
  page->OnAnswer(7, std::vector<std::uint8_t>(32, 1));
  EXPECT_EQ(Find<QLineEdit>(*page, "counter1053")->text(), "16843009");
  Save(*page, "Setrano-page-statistic");
}

TEST_F(PageTest, WiFiMendsTheChannelMasksPasswordsAndShowsTheState) {
  Put(1792, {'O', 'f', 'f', 'i', 'c', 'e', 0});
  Put(1824, {'s', 'e', 'c', 'r', 'e', 't', 0});
  Put(1856, {'L', 'B', '-', '1', 0});
  Put(1920, {0x03, 0xFF});
  auto page = Show<CWiFi>();
  // The erased channel byte behind 1920 makes the page reset the flags from 3 to 0 and show
  // channel 1. Both happen during Show, so the image differs from what was put before the user
  // touches anything.
  EXPECT_EQ(m_image.Byte(1920), 0);
  EXPECT_EQ(Find<QSpinBox>(*page, "channel")->value(), 1);
  EXPECT_FALSE(Find<QCheckBox>(*page, "outside")->isChecked());
  EXPECT_FALSE(Find<QLineEdit>(*page, "outsideName")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(*page, "outsidePassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Find<QLineEdit>(*page, "ownPassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Find<QLineEdit>(*page, "kind")->text(), "255");
  EXPECT_EQ(m_sent, (std::vector<Sent>{{9, {2}, 3}}));
  // A typed name survives the state answer that comes on "Обновить".
  Find<QCheckBox>(*page, "outside")->click();
  Find<QLineEdit>(*page, "outsideName")->setText("Yard");
  Find<QPushButton>(*page, "refresh")->click();
  EXPECT_EQ(m_sent.size(), 2u);
  // The answer is built by offset: its first byte repeats the 2 that was asked for, and bytes 20
  // to 23 are the address in reading order.
  std::vector<std::uint8_t> answer(41, 0);
  answer[0] = 2;
  answer[16] = 1;
  answer[19] = 5;
  answer[20] = 192, answer[21] = 168, answer[22] = 4, answer[23] = 21;
  answer[40] = 0;
  // These three bytes take offsets 41 to 43. The last is the signal as a signed byte: 0xC4 is 196,
  // and 196 - 256 = -60. Cutting the answer to 42 bytes below removes this offset, and the field
  // keeps its former text.
  answer.insert(answer.end(), {0, 0, 0xC4});
  page->OnAnswer(9, answer);
  EXPECT_EQ(Find<QLineEdit>(*page, "rssi")->text(), "-60 dB");
  EXPECT_EQ(Find<QLineEdit>(*page, "kind")->text(), "Встроенный");
  EXPECT_EQ(Find<QLineEdit>(*page, "station")->text(), "Включен");
  EXPECT_EQ(Find<QLineEdit>(*page, "connection")->text(), "GOT_IP");
  EXPECT_EQ(Find<QLineEdit>(*page, "ip")->text(), "192.168.4.21");
  EXPECT_EQ(Find<QLineEdit>(*page, "outsideName")->text(), "Yard");
  // Too short to reach the signal: it stays.
  answer.resize(42);
  page->OnAnswer(9, answer);
  EXPECT_EQ(Find<QLineEdit>(*page, "rssi")->text(), "-60 dB");
  Save(*page, "Setrano-page-wifi");
  // The own network with a short password stays; eight characters leave.
  Find<QCheckBox>(*page, "own")->click();
  // Seven characters, one below the limit; the eight set after the refusal are the shortest
  // password that passes.
  Find<QLineEdit>(*page, "ownPassword")->setText("1234567");
  const auto refused = page->KillActive();
  ASSERT_TRUE(refused);
  page->ShowRefusal(*refused);
  EXPECT_EQ(m_refusals,
            std::vector<std::wstring>{L"Пароль доступа к внутренней сети не может быть меньше 8 символов"});
  Find<QLineEdit>(*page, "ownPassword")->setText("12345678");
  EXPECT_FALSE(page->KillActive());
  // Both networks are ticked by now, which gives 3 again. The typed name has replaced the one put
  // at 1792, while the untouched one at 1856 is stored as it was.
  EXPECT_EQ(m_image.Byte(1920), 0x03);
  EXPECT_EQ(ReadPrintableText(m_image, 1792), L"Yard");
  EXPECT_EQ(ReadPrintableText(m_image, 1856), L"LB-1");
}

TEST_F(PageTest, TheSoundTestSendsThePagesValues) {
  Put(1120, {7, 20, 0xFF, 2, 0x01});
  auto page = Show<CRIN>();
  EXPECT_EQ(Find<QComboBox>(*page, "first")->currentText(), "RUS");
  EXPECT_EQ(Find<QComboBox>(*page, "second")->currentText(), "----");
  EXPECT_TRUE(Find<QCheckBox>(*page, "floor0")->isChecked());
  Find<QSlider>(*page, "gain")->setValue(15);
  Find<QPushButton>(*page, "soundTest")->click();
  ASSERT_EQ(m_sent.size(), 1u);
  // The request takes the page's present values: 20 and 255 are those of bytes 1121 and 1122, and
  // the closing 63 and 10 are the 3F0A which the sheet test looks for in the unit's output.
  EXPECT_EQ(m_sent[0], (Sent{1, {10, 0, 0, 0, 0, 20, 255, 0xFF, 0xFF, 63, 10}, 8}));
  EXPECT_EQ(m_image.Byte(1120), 7);  // tested, not saved
  // Six floors are one too many. The sound test checks the page first, so no second request goes
  // out, and the refusal reaches warn directly, without a ShowRefusal from outside.
  Find<QSpinBox>(*page, "floors")->setValue(6);
  Find<QPushButton>(*page, "soundTest")->click();
  EXPECT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_refusals.size(), 1u);
  Find<QSpinBox>(*page, "floors")->setValue(5);
  EXPECT_FALSE(page->KillActive());
  EXPECT_EQ(m_image.Byte(1120), 15);
  EXPECT_EQ(m_image.Byte(1122), 255);
  EXPECT_EQ(m_image.Byte(1123), 5);
  Save(*page, "Setrano-page-rin");
}

TEST_F(PageTest, MqttShowsTheDefaultPortAndTheClientsState) {
  // Bytes 1302 and 1303 are the port, erased here, so the page offers 1883. The texts put below
  // matter as well: with MQTT enabled, an empty login blocks leaving, as the end of the test
  // shows.
  Put(1301, {0x7F, 0xFF, 0xFF});
  Put(1408, {'m', 'q', 0});
  Put(1440, {'u', 0});
  Put(1472, {'p', 'w', 0});
  Put(1504, {'t', 0});
  auto page = Show<CMQTT>();
  EXPECT_EQ(Find<QSpinBox>(*page, "port")->value(), 1883);
  EXPECT_TRUE(Find<QCheckBox>(*page, "enabled")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(*page, "password")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(m_sent, (std::vector<Sent>{{28, {1}, 3}}));
  // Offsets 2 to 5 hold the broker's address and offset 10 the socket state, the byte changed
  // below.
  std::vector<std::uint8_t> answer = {1, 0, 10, 0, 0, 7, 0x07, 0x5B, 0xC3, 0x51, 0x17, 6, 2, 0, 0, 9, 0, 4};
  page->OnAnswer(28, answer);
  EXPECT_EQ(Find<QLineEdit>(*page, "socket")->text(), "SOCK_ESTABLISHED");
  EXPECT_EQ(Find<QLineEdit>(*page, "client")->text(), "MQTT_ESTABLISHED");
  EXPECT_EQ(Find<QLineEdit>(*page, "onOff")->text(), "MQTT включён");
  EXPECT_EQ(Find<QLineEdit>(*page, "brokerIp")->text(), "10.0.0.7");
  EXPECT_EQ(Find<QLineEdit>(*page, "sent")->text(), "9");
  // 0x30 has no name on the page, so it appears as its decimal number, 48.
  answer[10] = 0x30;
  page->OnAnswer(28, answer);
  EXPECT_EQ(Find<QLineEdit>(*page, "socket")->text(), "48");
  // The first byte is no longer the 1 that was asked for, so the page drops the whole answer: the
  // socket field keeps 48 although offset 10 is now 0.
  answer[0] = 2;
  answer[10] = 0;
  page->OnAnswer(28, answer);
  EXPECT_EQ(Find<QLineEdit>(*page, "socket")->text(), "48");
  Find<QPushButton>(*page, "reconnect")->click();
  EXPECT_EQ(m_sent.back(), (Sent{28, {0x80}, 3}));
  Save(*page, "Setrano-page-mqtt");
  EXPECT_FALSE(page->KillActive());
  EXPECT_EQ(m_modified, 1);  // the erased port
  // The port is stored high byte first: 0x07 * 256 + 0x5B = 1792 + 91 = 1883.
  EXPECT_EQ(m_image.Byte(1302), 0x07);
  EXPECT_EQ(m_image.Byte(1303), 0x5B);
  Find<QLineEdit>(*page, "login")->setText("");
  const auto refused = page->KillActive();
  ASSERT_TRUE(refused);
  page->ShowRefusal(*refused);
  EXPECT_EQ(m_refusals, std::vector<std::wstring>{L"Не задан LOGIN"});
}

// The sheet against the simulated unit, started as a user starts it on the network.
class SheetTest : public PageTest {
 protected:
  // Events run until the unit printed the line (or 10 s are over).
  bool WaitUnit(vexo::test::UnitSimProcess& unit, const std::function<bool(const std::string&)>& match,
                std::size_t count = 1) {
    // The dialog runs in this thread, so events must be processed while waiting or its side of the
    // exchange would stand still. Running out of time is only reported as false; callers assert on
    // it.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (unit.Matching(match).size() < count && std::chrono::steady_clock::now() < end)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return unit.Matching(match).size() >= count;
  }
  bool Open(CSetranoDlg& dlg, std::uint16_t port, const std::string& key, int ident = 1234) {
    dlg.show();
    // The constant serves as an index, so this relies on the order of the radio buttons among the
    // dialog's children.
    dlg.findChildren<QRadioButton*>()[kTypIp]->click();
    dlg.findChild<QLineEdit*>("ident")->setText(QString::number(ident));
    dlg.findChild<QLineEdit*>("address")->setText("127.0.0.1");
    dlg.findChild<QLineEdit*>("ipPort")->setText(QString::number(port));
    dlg.findChild<QLineEdit*>("key")->setText(QString::fromStdString(key));
    // The pages may come while the button still waits for the identification.
    bool pages = false;
    // Set before the click, since pages that come during the click would otherwise be missed and
    // the wait would run its full 10 s.
    dlg.onPages = [&] { pages = true; };
    Connect(dlg);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!pages && std::chrono::steady_clock::now() < end)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The callback refers to a local variable of this function, so it must be removed before
    // returning.
    dlg.onPages = nullptr;
    return pages;
  }
  // "Подключиться", or "Отключиться" while the link runs.
  static void Connect(CSetranoDlg& dlg) {
    for (auto* b : dlg.findChildren<QPushButton*>())
      if (b->text() == "Подключиться" || b->text() == "Отключиться") return b->click();
  }
  static QStringList Tabs(CSetranoDlg& dlg) {
    QStringList tabs;
    for (int i = 0; i < dlg.Sheet().count(); ++i) tabs << dlg.Sheet().tabText(i);
    return tabs;
  }
  static void Select(CSetranoDlg& dlg, const QString& caption) {
    // This only requests the page. The one being left may refuse, and then the sheet goes back to
    // it, so callers that expect a refusal check the current tab themselves.
    for (int i = 0; i < dlg.Sheet().count(); ++i)
      if (dlg.Sheet().tabText(i) == caption) return dlg.Sheet().setCurrentIndex(i);
    ADD_FAILURE() << caption.toStdString();
  }
  std::string PacketLog() {
    std::string all;
    // All files are joined in whatever order the directory gives them, which is good enough for
    // searching but not for reading the log in sequence.
    for (const auto& e : std::filesystem::directory_iterator(m_dir.Path() / "LogCfg")) {
      std::ifstream in(e.path());
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
};

TEST_F(SheetTest, ShowsThePagesTheUnitHas) {
  struct Case {
    const char* name;
    std::vector<std::string> unit;
    const wchar_t* openLink;
    QStringList tabs;
  };
  const Case cases[] = {
      {"type 14 with MQTT, link timing on",
       {"--type", "14", "--mqtt"},
       L"1",
       {"Отключение", "Система", "Звук", "Параметры", "Собственные", "Wi-Fi", "SD RIN", "MQTT", "Связи",
        "Статистика", "Описатели"}},
      {"type 6, MQTT only",
       {"--type", "6", "--mqtt"},
       L"0",
       {"Отключение", "Система", "Звук", "Собственные", "MQTT", "Связи", "Статистика", "Описатели"}},
      {"type 12",
       {"--type", "12", "--layout", "2"},
       L"0",
       {"Отключение", "Система", "Звук", "Собственные", "Связи", "Статистика", "Описатели"}}};
  // The unit is started with the key in hex and the dialog is given the phrase, so the link comes
  // up only if both lead to the same key.
  const std::string key = vexo::ToUtf8(CLinkKey::FromPhrase(L"Lift2024").ToHex());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one profile, so each writes its own setting, and does so before its dialog
    // is created.
    vexo::AppProfile(L"Setrano").WriteProfileString(L"Param", L"OpenLink", c.openLink);
    std::vector<std::string> args = {"--ident", "1234", "--identify", "--key", key};
    args.insert(args.end(), c.unit.begin(), c.unit.end());
    vexo::test::UnitSimProcess unit(args);
    CSetranoDlg dlg(m_app);
    ASSERT_TRUE(Open(dlg, unit.Port(), "Lift2024"));
    EXPECT_EQ(Tabs(dlg), c.tabs);
    EXPECT_EQ(dlg.Sheet().currentIndex(), 1);
    // The same helper now finds the button with its other caption and disconnects. The tabs are
    // compared without a wait, so they have to be gone when the click returns.
    Connect(dlg);
    EXPECT_EQ(Tabs(dlg), QStringList{"Подключение"});
  }
}

// A type-14 unit with MQTT: each live page asks the unit and shows its answer; the sound test
// reaches it; a WiFi password saved goes to the unit but never into the packet log.
TEST_F(SheetTest, LivePagesTalkToTheUnit) {
  vexo::AppProfile(L"Setrano").WriteProfileString(L"Param", L"OpenLink", L"1");
  const std::string key = vexo::ToUtf8(CLinkKey::FromPhrase(L"Lift2024").ToHex());
  vexo::test::UnitSimProcess unit({"--ident", "1234", "--identify", "--key", key, "--type", "14", "--mqtt"});
  CSetranoDlg dlg(m_app);
  std::vector<std::wstring> refusals;
  dlg.onRefusal = [&](const std::wstring& t) { refusals.push_back(t); };
  ASSERT_TRUE(Open(dlg, unit.Port(), "Lift2024"));
  // Wide enough for every tab of the unit.
  dlg.resize(1000, 640);
  Select(dlg, "Звук");
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-sheet-voice"))));

  Select(dlg, "Статистика");
  ASSERT_TRUE(WaitUnit(unit, Line("STAT")));
  QWidget* stat = dlg.Sheet().currentWidget();
  const auto counter = [&](const char* name) { return stat->findChild<QLineEdit*>(name)->text(); };
  const auto end = std::chrono::steady_clock::now() + 10s;
  // The unit's STAT line shows that the question arrived, not that the answer is on the page. The
  // field starts at 0, so a change from 0 is the sign of it.
  while (counter("counter1047") == "0" && std::chrono::steady_clock::now() < end)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_NE(counter("counter1047"), "0");
  EXPECT_EQ(counter("counter1048"), "912000");
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-sheet-statistic"))));

  Select(dlg, "Wi-Fi");
  ASSERT_TRUE(WaitUnit(unit, Line("WIFI")));
  QWidget* wifi = dlg.Sheet().currentWidget();
  const auto rssiEnd = std::chrono::steady_clock::now() + 10s;
  while (wifi->findChild<QLineEdit*>("rssi")->text().isEmpty() && std::chrono::steady_clock::now() < rssiEnd)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(wifi->findChild<QLineEdit*>("rssi")->text(), "-60 dB");
  EXPECT_EQ(wifi->findChild<QLineEdit*>("mac")->text(), "240ac4123456");
  wifi->findChild<QCheckBox*>("own")->click();
  // A refused leave keeps the page, with its box.
  wifi->findChild<QLineEdit*>("ownPassword")->setText("short");
  Select(dlg, "SD RIN");
  EXPECT_EQ(dlg.Sheet().tabText(dlg.Sheet().currentIndex()), "Wi-Fi");
  EXPECT_EQ(refusals,
            std::vector<std::wstring>{L"Пароль доступа к внутренней сети не может быть меньше 8 символов"});
  // Emptied after each expected refusal, so the later checks for an empty list catch any
  // unexpected one.
  refusals.clear();
  wifi->findChild<QLineEdit*>("ownPassword")->setText("Zq7Pw0rd");
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-sheet-wifi"))));

  Select(dlg, "SD RIN");
  EXPECT_TRUE(refusals.empty());
  QWidget* rin = dlg.Sheet().currentWidget();
  rin->findChild<QSlider*>("gain")->setValue(15);
  // A fresh unit's erased floor count is refused until a real one is given.
  rin->findChild<QPushButton*>("soundTest")->click();
  EXPECT_EQ(refusals, std::vector<std::wstring>{L"Введите целое число от 0 до 5."});
  refusals.clear();
  rin->findChild<QSpinBox*>("floors")->setValue(2);
  rin->findChild<QPushButton*>("soundTest")->click();
  ASSERT_TRUE(WaitUnit(unit, Line("RX", {{"kind", 4}, {"sub", 8}, {"len", 25}})));
  // The output is in hex: the 0A at the start is the request's first byte, 10, and 3F0A is its
  // final pair, 63 and 10.
  ASSERT_TRUE(WaitUnit(
      unit, [](const std::string& l) { return l.rfind("SOUND 810A", 0) == 0 && l.ends_with("3F0A"); }));
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-sheet-rin"))));

  Select(dlg, "MQTT");
  ASSERT_TRUE(WaitUnit(unit, Line("MQTT 01")));
  QWidget* mqtt = dlg.Sheet().currentWidget();
  const auto mqttEnd = std::chrono::steady_clock::now() + 10s;
  while (mqtt->findChild<QLineEdit*>("socket")->text().isEmpty() &&
         std::chrono::steady_clock::now() < mqttEnd)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(mqtt->findChild<QLineEdit*>("socket")->text(), "SOCK_ESTABLISHED");
  EXPECT_EQ(mqtt->findChild<QSpinBox*>("port")->value(), 1883);
  // Off on a fresh unit: its empty broker, login and topic pass.
  EXPECT_FALSE(mqtt->findChild<QCheckBox*>("enabled")->isChecked());
  mqtt->findChild<QCheckBox*>("retained")->click();
  ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-sheet-mqtt"))));

  EXPECT_EQ(SaveAnsweringYes(dlg), CParamSave::State::kDone);
  EXPECT_TRUE(refusals.empty());
  ASSERT_TRUE(unit.WaitLines(Line("SAVE"), 1));
  EXPECT_EQ(unit.Matching(Line("WRITE a=1856 n=64")).size(), 1u);
  // A write covers a block of 64 bytes, here 1280 to 1343, so the one flag changed at 1301 takes
  // its neighbours along. Exactly one such line also shows that the block is not sent twice.
  EXPECT_EQ(unit.Matching(Line("WRITE a=1280 n=64")).size(), 1u);  // MQTT's byte 1301
  // The unit got the password; the packet log shows neither it nor the MQTT one.
  EXPECT_FALSE(
      unit.Matching([](const std::string& l) { return l.find("5A7137507730726400") != std::string::npos; })
          .empty());
  // The log separates its bytes by spaces while the unit prints them joined, so the same password
  // is searched for in two spellings.
  const std::string log = PacketLog();
  EXPECT_EQ(log.find("5A 71 37 50 77 30 72 64"), std::string::npos);
  // The masked bytes prove that the write was logged at all; with an empty log the check above
  // would pass for nothing.
  EXPECT_NE(log.find(" ** ** **"), std::string::npos);
}

// A unit whose answers are cut short: each page fills what they carry.
TEST_F(SheetTest, ShortLiveAnswersFillWhatTheyCarry) {
  const std::string key = vexo::ToUtf8(CLinkKey::FromPhrase(L"Lift2024").ToHex());
  // Four bytes are a single counter. Thirty bytes include the address at offsets 20 to 23 but end
  // before the signal at 43, so that field stays empty.
  vexo::test::UnitSimProcess unit({"--ident", "1234", "--identify", "--key", key, "--type", "14",
                                   "--stat-length", "4", "--wifi-length", "30"});
  CSetranoDlg dlg(m_app);
  ASSERT_TRUE(Open(dlg, unit.Port(), "Lift2024"));
  const auto waitFor = [](QLineEdit* e) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Counters show 0 and WiFi fields are empty before an answer, so both texts count as still
    // waiting. A timeout just returns, and the expectation that follows reports what the field
    // holds.
    while (e->text() == "0" || e->text().isEmpty()) {
      if (std::chrono::steady_clock::now() > end) return;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  };
  Select(dlg, "Статистика");
  QWidget* stat = dlg.Sheet().currentWidget();
  waitFor(stat->findChild<QLineEdit*>("counter1047"));
  EXPECT_EQ(stat->findChild<QLineEdit*>("counter1047")->text(), "51377");
  for (const char* other : {"counter1046", "counter1048", "counter1049", "counter1051"})
    EXPECT_EQ(stat->findChild<QLineEdit*>(other)->text(), "0") << other;
  Select(dlg, "Wi-Fi");
  QWidget* wifi = dlg.Sheet().currentWidget();
  waitFor(wifi->findChild<QLineEdit*>("connection"));
  EXPECT_EQ(wifi->findChild<QLineEdit*>("connection")->text(), "GOT_IP");
  EXPECT_EQ(wifi->findChild<QLineEdit*>("mask")->text(), "255.255.255.0");
  EXPECT_EQ(wifi->findChild<QLineEdit*>("gateway")->text(), "0.0.0.0");  // beyond the 30 bytes
  EXPECT_EQ(wifi->findChild<QLineEdit*>("rssi")->text(), "");
}

// The park's units as the console's menu item reaches them: lift 4's unit is of type 14, lift 14's
// also publishes over MQTT; the statistics page reads the counters the model keeps for the unit.
TEST_F(SheetTest, ParkUnitsShowTheirPagesAndCounters) {
  // One simulator serves all three cases, so it is started outside the loop. Its first line must
  // be "TOOLS " and the port; the number begins after those six characters.
  vexo::test::PeerProcess park(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim", {"units", "--until-eof"});
  const auto tools = park.NextLine(10s);
  ASSERT_TRUE(tools && tools->starts_with("TOOLS ")) << tools.value_or("");
  struct Case {
    const char* name;
    int lift;
    QStringList tabs;
  };
  const Case cases[] = {
      {"lift 4",
       4,
       {"Отключение", "Система", "Звук", "Собственные", "Wi-Fi", "SD RIN", "Связи", "Статистика",
        "Описатели"}},
      {"lift 14",
       14,
       {"Отключение", "Система", "Звук", "Собственные", "Wi-Fi", "SD RIN", "MQTT", "Связи", "Статистика",
        "Описатели"}},
      {"lift 6", 6, {"Отключение", "Система", "Звук", "Собственные", "Связи", "Статистика", "Описатели"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSetranoDlg dlg(m_app);
    // Each case uses the same port with an empty key, and only the identification differs: the
    // lift's number selects the unit.
    ASSERT_TRUE(Open(dlg, static_cast<std::uint16_t>(std::stoi(tools->substr(6))), "", c.lift));
    EXPECT_EQ(Tabs(dlg), c.tabs);
    Select(dlg, "Статистика");
    QLineEdit* voice = dlg.Sheet().currentWidget()->findChild<QLineEdit*>("counter1048");
    const auto answered = std::chrono::steady_clock::now() + 10s;
    while (voice->text() == "0" && std::chrono::steady_clock::now() < answered)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(voice->text(), "912000");
    // The unit's number in the line shows that the question reached this lift and not another one
    // behind the same port.
    EXPECT_TRUE(park.WaitLines(Line("STAT 0 u=" + std::to_string(c.lift)), 1, 10s));
    if (c.lift == 14) {
      ASSERT_TRUE(dlg.grab().save(QString::fromStdString(Shot("Setrano-park14-statistic"))));
    }
    // Disconnects, so that the next case's dialog starts with no link from this one still open.
    Connect(dlg);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt picks its platform plugin in this constructor, so the variable must be set before it. The
  // object must also exist before any test creates a widget.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
