// The connection parameters dialog's logic: the enable rule, the closing question, the exchange's
// checks in their order, the validation against the other entries and the write-back.
#include "console/config/ParamConnectLogic.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "platform/testsupport/TempDir.h"

namespace {

using vexo::BoxAnswer;
using vexo::DialogExchange;
using vexo::ParamConnect;
using vexo::testing::FakeBoxes;
using vexo::testing::FakeControls;
namespace pc = vexo::pc;
using Close = ParamConnect::Close;

// The cast is unchecked, so Param must hold a CParPultC. Some tests replace Param, which leaves an
// earlier reference dangling; call this again after each replacement.
CParPultC& Settings(CPult& entry) { return static_cast<CParPultC&>(*entry.Param); }

// The members are public because the case tables hold lambdas that work through a ParamConnectTest
// reference, and protected members could not be reached that way.
class ParamConnectTest : public ::testing::Test {
 public:
  ParamConnectTest() : m_list(m_dir.Path(), vexo::SettingsEnv{}) {}

  // The list owns the entry through a pointer, so the returned reference stays valid when more
  // entries are added. NewConnection alone does not put the entry into the list.
  CPult& AddEntry(const std::wstring& name) {
    auto entry = m_list.NewConnection();
    entry->Name = name;
    m_list.Pults.push_back(std::move(entry));
    return *m_list.Pults.back();
  }
  // Opens the dialog on the entry.
  ParamConnect& Open(CPult& entry, ParamConnect::Mode mode, bool profileSwitch = false) {
    // Blank controls for each opening, so that whatever the test then reads was put there by this
    // dialog's own fill.
    m_controls = FakeControls();
    m_dialog = std::make_unique<ParamConnect>(entry, m_list, mode, profileSwitch);
    m_dialog->OnInitDialog(m_controls);
    return *m_dialog;
  }
  // A save of what the controls hold, answered Yes.
  Close Save() {
    // The boxes are replaced here, which also discards an answer set earlier. A test that wants No
    // or Cancel therefore sets m_boxes itself and calls OnOK directly.
    m_boxes = FakeBoxes();
    return m_dialog->OnOK(m_controls, m_boxes);
  }
  // The text goes in first and the change notice follows, as with a real edit control.
  void Type(int control, const std::wstring& text) {
    m_controls.SetText(control, text);
    m_dialog->OnFieldChanged(control);
  }
  // This helper and the click helpers below set the control before calling the handler, because
  // the handler reads the new state from the controls.
  void SetType(int index) {
    m_controls.SetIndex(pc::kType, index);
    m_dialog->OnTypeChanged(m_controls);
  }
  void ClickRemote(bool on) {
    m_controls.SetCheck(pc::kRemote, on);
    m_dialog->OnRemote(m_controls);
  }
  void ClickExtra1(bool on) {
    m_controls.SetCheck(pc::kExtra1, on);
    m_dialog->OnExtra1(m_controls);
  }
  void ClickExtra2(bool on) {
    m_controls.SetCheck(pc::kExtra2, on);
    m_dialog->OnExtra2(m_controls);
  }
  void ClickReconnect(bool on) {
    m_controls.SetCheck(pc::kReconnectOn, on);
    m_dialog->OnReconnect(m_controls);
  }

  // Declared before the list, which is constructed with its path; the directory is thus also
  // removed after the list is gone.
  vexo::test::TempDir m_dir;
  CListDisp m_list;
  FakeControls m_controls;
  FakeBoxes m_boxes;
  std::unique_ptr<ParamConnect> m_dialog;
};

// The inputs are server type (0 disp, 1 cloud, 2 domain), remote, extra 1, extra 2, profile switch
// and profile box. The cloud leaves only the team open whatever the remote flag says, and the
// domain opens its address fields even with the flag off. Extra 2 counts only while extra 1 is
// set: with extra 2 alone, neither extra address nor the second box opens.
TEST(ParamConnectEnableRule, FollowsTheServerTypeAndTheRemoteFlag) {
  struct Case {
    const char* name;
    vexo::EnableInputs in;
    vexo::EnableState want;
  };
  using I = vexo::EnableInputs;
  // team addr portServ portData extra1 alter1 extra2 alter2 portLUZovrin remote profil
  const Case cases[] = {
      {"cloud",
       I{1, true, true, true},
       {true, false, false, false, false, false, false, false, false, false, false}},
      {"cloud, not remote",
       I{1, false, false, false},
       {true, false, false, false, false, false, false, false, false, false, false}},
      {"domain",
       I{2, false, false, false},
       {true, true, true, true, true, false, false, false, true, false, false}},
      {"domain, both extras",
       I{2, false, true, true},
       {true, true, true, true, true, true, true, true, true, false, false}},
      {"disp remote",
       I{0, true, false, false},
       {false, true, true, true, true, false, false, false, false, true, false}},
      {"disp remote, extra 1",
       I{0, true, true, false},
       {false, true, true, true, true, true, true, false, false, true, false}},
      {"disp remote, extra 2 without 1",
       I{0, true, false, true},
       {false, true, true, true, true, false, false, false, false, true, false}},
      {"disp local",
       I{0, false, true, true},
       {false, false, false, false, false, false, false, false, false, true, false}},
      {"profile by the switch",
       I{0, false, false, false, true, false},
       {false, false, false, false, false, false, false, false, false, true, true}},
      {"profile by the box",
       I{1, false, false, false, false, true},
       {true, false, false, false, false, false, false, false, false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::EnableRule(c.in), c.want);
  }
}

TEST_F(ParamConnectTest, ClosingUntouchedStillAsksAndNoLeavesTheEntry) {
  CPult& entry = AddEntry(L"Офис");
  Settings(entry).AddrServ[0] = L"10.0.0.1";
  Settings(entry).PortServ = 6000;
  struct Case {
    const char* name;
    BoxAnswer answer;
    Close want;
  };
  const Case cases[] = {{"no", BoxAnswer::No, Close::Cancel}, {"cancel", BoxAnswer::Cancel, Close::StayOpen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(entry, ParamConnect::Mode::Change);
    // Both edits live in the controls only. After No as well as after Cancel the entry must still
    // hold the old name and port 6000.
    Type(pc::kName, L"Другое");
    Type(pc::kPortServ, L"7000");
    m_boxes = FakeBoxes();
    m_boxes.answer = c.answer;
    EXPECT_EQ(m_dialog->OnOK(m_controls, m_boxes), c.want);
    // Comparing the whole list also proves that the question came exactly once.
    EXPECT_EQ(m_boxes.asked, std::vector<std::wstring>{L"Сохранить ?"});
    EXPECT_EQ(entry.Name, L"Офис");
    EXPECT_EQ(Settings(entry).PortServ, 6000);
  }
  // Without typing anything: the opening fill counts.
  Open(entry, ParamConnect::Mode::Change);
  m_boxes = FakeBoxes();
  m_boxes.answer = BoxAnswer::No;
  // An untouched dialog asks as well, so No is needed to leave it without saving.
  EXPECT_EQ(m_dialog->OnOK(m_controls, m_boxes), Close::Cancel);
  EXPECT_EQ(m_boxes.asked.size(), 1u);
}

TEST_F(ParamConnectTest, ANewEntryOpensRemoteVexoDispWithoutAddress) {
  // The entry stays outside the list, as it is for a connection that has not been saved yet.
  auto entry = m_list.NewConnection();
  Open(*entry, ParamConnect::Mode::New);
  EXPECT_EQ(m_controls.GetIndex(pc::kType), vexo::kTypeDisp);
  EXPECT_TRUE(m_controls.GetCheck(pc::kRemote));
  EXPECT_EQ(m_controls.GetText(pc::kPortServ), L"0");
  EXPECT_TRUE(m_controls.Enabled(pc::kAddr));
  EXPECT_FALSE(m_controls.Enabled(pc::kTeam));
  // The zero port of a remote server is refused at once.
  Type(pc::kAddr, L"10.0.0.2");
  // The address is filled in, so the port is what remains to be refused: it opened as 0, and a
  // remote server needs at least 5000.
  EXPECT_EQ(Save(), Close::StayOpen);
  EXPECT_EQ(m_boxes.LastText(), L"Пожалуйста введите целое число между 5000 и 65534.");
  EXPECT_EQ(m_controls.focus, pc::kPortServ);
}

TEST_F(ParamConnectTest, CloudSavesWithoutAddressesAndStoresRemote) {
  CPult& entry = AddEntry(L"Облако");
  Open(entry, ParamConnect::Mode::Change);
  ClickRemote(false);
  ClickExtra1(true);
  // The click on the extra box opens its address field by itself, also while remote is off.
  EXPECT_TRUE(m_controls.Enabled(pc::kAlter1));
  SetType(vexo::kTypeCloud);
  // The cloud shows the remote box ticked although the operator cleared it, and disables it along
  // with the address fields.
  EXPECT_TRUE(m_controls.GetCheck(pc::kRemote));
  for (int c : {pc::kAddr, pc::kPortServ, pc::kPortData, pc::kExtra1, pc::kAlter1, pc::kExtra2, pc::kAlter2,
                pc::kPortLUZovrin, pc::kRemote}) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(m_controls.Enabled(c));
  }
  EXPECT_TRUE(m_controls.Enabled(pc::kTeam));
  // Back to VEXODisp: the operator's own choice and the extra address come back.
  SetType(vexo::kTypeDisp);
  // The operator's choice is kept apart from what the box shows under the cloud. Reading it back
  // from the box would return the forced tick.
  EXPECT_FALSE(m_controls.GetCheck(pc::kRemote));
  ClickRemote(true);
  // The extra box kept its tick through the visit to the cloud type, so turning remote on opens
  // the first extra address and the second box again.
  EXPECT_TRUE(m_controls.Enabled(pc::kAlter1));
  EXPECT_TRUE(m_controls.Enabled(pc::kExtra2));
  // Remote is cleared before the cloud is chosen, so the stored Remote checked below can only come
  // from the server type.
  ClickRemote(false);
  SetType(vexo::kTypeCloud);
  ClickExtra1(false);

  Type(pc::kTeam, L"Лифтсервис");
  // The port is still 0 and there is no address. The cloud asks for neither; the team is enough.
  EXPECT_EQ(Save(), Close::Ok) << m_boxes.LastText();
  EXPECT_TRUE(Settings(entry).UseCloud);
  EXPECT_FALSE(Settings(entry).UseDomain);
  EXPECT_TRUE(Settings(entry).Remote);
  EXPECT_EQ(Settings(entry).Team, L"Лифтсервис");
}

TEST_F(ParamConnectTest, ServerChecksGoInTheirOrder) {
  CPult& entry = AddEntry(L"Домен");
  struct Case {
    const char* name;
    int type;
    std::function<void(ParamConnectTest&)> edit;
    std::wstring want;  // empty: saved
    // Zero means the focus is not compared. The refusals about a missing team or address use it.
    int focus;
  };
  // Builds an edit step from control and text pairs. The inner lambda holds its own copy because
  // the map passed in is gone when the case runs. A map is walked by control number, so that is
  // the order of typing, not the order written in the table.
  auto set = [](std::map<int, std::wstring> texts) {
    return [texts](ParamConnectTest& t) {
      for (const auto& [c, text] : texts) t.Type(c, text);
    };
  };
  const std::wstring range = L"Пожалуйста введите целое число между 5000 и 65534.";
  const std::wstring notInt = L"Пожалуйста введите целое число.";
  const std::wstring base = L"";
  // The limits depend on the field and the type. A domain server port takes 5000 to 65534, its two
  // other ports 0 to 65534, and a local server port 0 to 65535. 4294972296 is 2^32 + 5000, so a
  // parser that wrapped would accept it as 5000. In "integer before range" the server port 1 is
  // out of range, yet the complaint is about the letter in the data port: all ports are parsed
  // before a range is checked.
  const Case cases[] = {
      {"domain 4999", 2, set({{pc::kTeam, L"Орг"}, {pc::kAddr, L"a"}, {pc::kPortServ, L"4999"}}), range,
       pc::kPortServ},
      {"domain 65535", 2, set({{pc::kTeam, L"Орг"}, {pc::kAddr, L"a"}, {pc::kPortServ, L"65535"}}), range,
       pc::kPortServ},
      {"domain 65534", 2, set({{pc::kTeam, L"Орг"}, {pc::kAddr, L"a"}, {pc::kPortServ, L"65534"}}), L"", 0},
      {"domain TCP 65535", 2,
       set({{pc::kTeam, L"Орг"}, {pc::kAddr, L"a"}, {pc::kPortServ, L"5000"}, {pc::kPortData, L"65535"}}),
       L"Пожалуйста введите целое число между 0 и 65534.", pc::kPortData},
      {"domain LU port 65535", 2,
       set({{pc::kTeam, L"Орг"}, {pc::kAddr, L"a"}, {pc::kPortServ, L"5000"}, {pc::kPortLUZovrin, L"65535"}}),
       L"Пожалуйста введите целое число между 0 и 65534.", pc::kPortLUZovrin},
      {"domain without team", 2, set({{pc::kAddr, L"a"}, {pc::kPortServ, L"5000"}}),
       L"Не указана организация в VEXOCloud", 0},
      {"cloud without team", 1, set({}), L"Не указана организация в VEXOCloud", 0},
      {"domain without address", 2, set({{pc::kTeam, L"Орг"}, {pc::kPortServ, L"5000"}}),
       L"Не указан IP адрес или доменное имя сервера", 0},
      {"port too long for 32 bits", 0, set({{pc::kPortServ, L"4294972296"}}), notInt, pc::kPortServ},
      {"port empty", 0, set({{pc::kPortData, L""}}), notInt, pc::kPortData},
      {"port not a number", 0, set({{pc::kPortLUZovrin, L"12a"}}), notInt, pc::kPortLUZovrin},
      {"local port past 16 bits", 0, set({{pc::kPortServ, L"70000"}}),
       L"Пожалуйста введите целое число между 0 и 65535.", pc::kPortServ},
      {"integer before range", 2, set({{pc::kPortServ, L"1"}, {pc::kPortData, L"x"}}), notInt, pc::kPortData},
      {"reconnect 61", 0, [](ParamConnectTest& t) { t.ClickReconnect(true), t.Type(pc::kReconnect, L"61"); },
       L"Пожалуйста введите целое число между 1 и 60.", pc::kReconnect},
      {"reconnect empty", 0, [](ParamConnectTest& t) { t.ClickReconnect(true), t.Type(pc::kReconnect, L""); },
       notInt, pc::kReconnect},
      {"key of 9", 0, set({{pc::kSystemKey, L"123456789"}}), L"Пожалуйста введите не более чем 8 символов.",
       pc::kSystemKey},
      {"key of 8", 0, set({{pc::kSystemKey, L"12345678"}}), L"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh settings for each case, since the saved cases write to the entry. The check for port 0
    // at the end of the loop relies on it.
    entry.Param = std::make_unique<CParPultC>(&entry);
    // Set before opening, because the dialog fills its controls from the entry. Disp cases run as
    // local, which frees them from the address and from the lower port limit of 5000.
    Settings(entry).Remote = c.type != 0;
    Open(entry, ParamConnect::Mode::Change);
    // The type is chosen before the edit, so the fields are typed under the rules the case is
    // about.
    SetType(c.type);
    c.edit(*this);
    const Close got = Save();
    if (c.want.empty()) {
      EXPECT_EQ(got, Close::Ok) << m_boxes.LastText();
      continue;
    }
    EXPECT_EQ(got, Close::StayOpen);
    EXPECT_EQ(m_boxes.LastText(), c.want);
    if (c.focus) {
      EXPECT_EQ(m_controls.focus, c.focus);
    }
    // A refusal must leave the entry alone as a whole, including fields that had passed their own
    // checks.
    EXPECT_EQ(Settings(entry).PortServ, 0) << "nothing written";
  }
}

TEST_F(ParamConnectTest, ExtraAddresses) {
  CPult& entry = AddEntry(L"Два адреса");
  Settings(entry).AddrServ = {L"a", L"b", L""};
  // The count includes the main address, so 3 ticks both extra boxes even though the third text is
  // empty. That empty text is what the first save trips over.
  Settings(entry).TotalAddr = 3;
  Settings(entry).PortServ = 5000;
  Open(entry, ParamConnect::Mode::Change);
  EXPECT_TRUE(m_controls.GetCheck(pc::kExtra1));
  EXPECT_TRUE(m_controls.GetCheck(pc::kExtra2));
  EXPECT_TRUE(m_controls.Enabled(pc::kAlter2));
  EXPECT_EQ(Save(), Close::StayOpen);
  EXPECT_EQ(m_boxes.LastText(), L"Не указан второй дополнительный IP адрес или доменное имя сервера");
  // Clearing the first extra takes the second with it, as a second one is not allowed alone. The
  // empty third address is then no longer checked and the save goes through.
  ClickExtra1(false);
  EXPECT_FALSE(m_controls.GetCheck(pc::kExtra2));
  for (int c : {pc::kExtra2, pc::kAlter1, pc::kAlter2}) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(m_controls.Enabled(c));
  }
  EXPECT_EQ(Save(), Close::Ok) << m_boxes.LastText();
  EXPECT_EQ(Settings(entry).TotalAddr, 1);
  // The texts of disabled fields are written as they stand.
  EXPECT_EQ(Settings(entry).AddrServ[1], L"b");

  Open(entry, ParamConnect::Mode::Change);
  ClickExtra1(true);
  // The reopened dialog still holds "b" from the stored settings, so it has to be emptied to get
  // the refusal.
  Type(pc::kAlter1, L"");
  EXPECT_EQ(Save(), Close::StayOpen);
  EXPECT_EQ(m_boxes.LastText(), L"Не указан первый дополнительный IP адрес или доменное имя сервера");
  Type(pc::kAlter1, L"c");
  EXPECT_EQ(Save(), Close::Ok);
  // The main address plus one extra.
  EXPECT_EQ(Settings(entry).TotalAddr, 2);
  ClickExtra2(true);
}

TEST_F(ParamConnectTest, TheNameMustDifferFromTheOtherEntries) {
  AddEntry(L"Офис");
  // Gives the empty name typed in one of the cases an entry to clash with.
  AddEntry(L"");
  CPult& edited = AddEntry(L"Склад");
  // A local server needs no address and no port from 5000 up, so only the name can stop these
  // saves.
  Settings(edited).Remote = false;
  struct Case {
    const char* name;
    std::wstring typed;
    bool ok;
  };
  // Names are compared exactly: a different case or a trailing blank makes another name. The entry
  // being edited is left out of the comparison, otherwise it could not be saved under its own
  // name.
  const Case cases[] = {{"another's name", L"Офис", false},
                        {"but for case", L"офис", true},
                        {"its own name", L"Склад", true},
                        {"another's empty name", L"", false},
                        {"a blank is kept", L"Офис ", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(edited, ParamConnect::Mode::Change);
    Type(pc::kName, c.typed);
    EXPECT_EQ(Save(), c.ok ? Close::Ok : Close::StayOpen);
    if (c.ok) {
      EXPECT_EQ(edited.Name, c.typed);
    } else {
      EXPECT_EQ(m_boxes.LastText(), L"Подключение с заданным наименованием уже заведено");
    }
    // A successful case has renamed the entry. The name is put back for the next case and for the
    // new entry below, which must clash with it.
    edited.Name = L"Склад";
  }
  // A new entry is not in the list yet: it meets every entry.
  auto fresh = m_list.NewConnection();
  Open(*fresh, ParamConnect::Mode::New);
  Type(pc::kName, L"Склад");
  // Without this the new entry would be refused for its zero port and never get as far as the
  // name.
  ClickRemote(false);
  EXPECT_EQ(Save(), Close::StayOpen);
  EXPECT_EQ(m_boxes.LastText(), L"Подключение с заданным наименованием уже заведено");
}

TEST_F(ParamConnectTest, TheSystemKeyIsKeptReplacedOrRemoved) {
  CPult& entry = AddEntry(L"Ключ");
  struct Case {
    const char* name;
    std::wstring stored;
    std::function<void(ParamConnectTest&)> edit;
    std::wstring want;
  };
  // The field shows a mask instead of the stored key, so a text equal to the mask means "keep",
  // whether it was left or typed again. An empty field removes the key and other text replaces it.
  const Case cases[] = {
      {"mask left alone", L"secret1", [](ParamConnectTest&) {}, L"secret1"},
      {"mask typed again", L"secret1",
       [](ParamConnectTest& t) { t.Type(pc::kSystemKey, ParamConnect::kMask); }, L"secret1"},
      {"emptied", L"secret1", [](ParamConnectTest& t) { t.Type(pc::kSystemKey, L""); }, L""},
      {"replaced", L"secret1", [](ParamConnectTest& t) { t.Type(pc::kSystemKey, L"новый"); }, L"новый"},
      {"none stored, none typed", L"", [](ParamConnectTest&) {}, L""},
      {"none stored, typed", L"", [](ParamConnectTest& t) { t.Type(pc::kSystemKey, L"k"); }, L"k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    entry.Param = std::make_unique<CParPultC>(&entry);
    Settings(entry).Remote = false;
    // The key is stored before opening, because the opening fill decides between the mask and an
    // empty field.
    Settings(entry).SystemKey = c.stored;
    Open(entry, ParamConnect::Mode::Change);
    // The mask appears only when there is a key, so the operator can tell a stored key from none
    // without seeing it.
    EXPECT_EQ(m_controls.GetText(pc::kSystemKey), c.stored.empty() ? L"" : ParamConnect::kMask);
    c.edit(*this);
    ASSERT_EQ(Save(), Close::Ok) << m_boxes.LastText();
    EXPECT_EQ(Settings(entry).SystemKey, c.want);
  }
}

TEST_F(ParamConnectTest, ReconnectSecondsAndTheVadBox) {
  CPult& entry = AddEntry(L"Связь");
  Settings(entry).Remote = false;
  // The reconnect time belongs to the list, not to the entry, and 0 means it is off.
  m_list.Reconnect = 0;
  Open(entry, ParamConnect::Mode::Change);
  EXPECT_FALSE(m_controls.Enabled(pc::kReconnect));
  ClickReconnect(true);
  // Ticking the box replaces the 0 with 1, the smallest value the range of 1 to 60 allows.
  EXPECT_EQ(m_controls.GetText(pc::kReconnect), L"1");
  EXPECT_TRUE(m_controls.Enabled(pc::kReconnect));
  Type(pc::kReconnect, L"60");
  EXPECT_EQ(Save(), Close::Ok);
  EXPECT_EQ(m_list.Reconnect, 60);

  Open(entry, ParamConnect::Mode::Change);
  EXPECT_TRUE(m_controls.GetCheck(pc::kReconnectOn));
  EXPECT_EQ(m_controls.GetText(pc::kReconnect), L"60");
  ClickReconnect(false);
  // Clearing the box puts 0 back. The save accepts it although it is below 1, so the range holds
  // only while the box is ticked.
  EXPECT_EQ(m_controls.GetText(pc::kReconnect), L"0");
  EXPECT_EQ(Save(), Close::Ok);
  EXPECT_EQ(m_list.Reconnect, 0);

  // The hardware converter: the VAD box cannot be changed and keeps its stored state.
  for (bool stored : {true, false}) {
    // Both stored states are tried, as a disabled box that was simply saved as cleared or as
    // ticked would pass with one of them.
    SCOPED_TRACE(stored);
    m_list.TypVoiceCnv = 1;
    m_list.UseVAD = stored;
    Open(entry, ParamConnect::Mode::Change);
    EXPECT_FALSE(m_controls.Enabled(pc::kUseVAD));
    EXPECT_EQ(Save(), Close::Ok);
    EXPECT_EQ(m_list.UseVAD, stored);
  }
  m_list.TypVoiceCnv = 0;
  Open(entry, ParamConnect::Mode::Change);
  EXPECT_TRUE(m_controls.Enabled(pc::kUseVAD));
}

TEST_F(ParamConnectTest, TheServiceUrlIsCheckedOnlyWithRequestsOn) {
  CPult& entry = AddEntry(L"Заявки");
  struct Case {
    const char* name;
    bool on;
    std::wstring url;
    std::wstring want;
  };
  const Case cases[] = {
      {"off, empty", false, L"", L""},
      {"off, ftp", false, L"ftp://x/y", L""},
      {"on, empty", true, L"", L"Не введён URL адрес системы обработки заявок"},
      {"on, ftp", true, L"ftp://server/req",
       L"http и https - допустимые протоколы в URL адресе системы обработки заявок"},
      {"on, no scheme", true, L"server/req", L"Недопустимый формат URL адреса системы обработки заявок"},
      {"on, no server", true, L"http:///req", L"Недопустимый формат URL адреса системы обработки заявок"},
      {"on, http", true, L"http://server:8080/req", L""},
      {"on, https", true, L"https://server/req", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    entry.Param = std::make_unique<CParPultC>(&entry);
    Settings(entry).Remote = false;
    Open(entry, ParamConnect::Mode::Change);
    // No handler is called for this box; its state is read when the dialog is saved.
    m_controls.SetCheck(pc::kEnableService, c.on);
    Type(pc::kUrlService, c.url);
    const Close got = Save();
    EXPECT_EQ(got, c.want.empty() ? Close::Ok : Close::StayOpen);
    // An empty expectation also proves that no message was shown. The closing question does not
    // count here, as it is recorded separately in asked.
    EXPECT_EQ(m_boxes.LastText(), c.want);
    if (c.want.empty()) {
      EXPECT_EQ(Settings(entry).EnableService, c.on);
      EXPECT_EQ(Settings(entry).URLService, c.url);
    }
  }
}

TEST_F(ParamConnectTest, WritesEveryFieldBack) {
  CPult& entry = AddEntry(L"Полное");
  Settings(entry).SystemKey = L"old";
  // The last argument is the profile switch, which opens the profile field even though the profile
  // box is not ticked yet.
  Open(entry, ParamConnect::Mode::Change, true);
  EXPECT_TRUE(m_controls.Enabled(pc::kProfil));
  // The domain is the type that uses both the team and the server addresses, so one save can cover
  // all of them.
  SetType(vexo::kTypeDomain);
  // The ports also cover the parsing: the blank before 6000 and the plus before 7000 are accepted.
  // 4999 is legal for the LU port, whose range starts at 0, though it would be refused for the
  // server port.
  const std::map<int, std::wstring> texts = {{pc::kName, L"Полное 2"},
                                             {pc::kTeam, L"Орг"},
                                             {pc::kAddr, L"srv"},
                                             {pc::kAlter1, L"alt1"},
                                             {pc::kAlter2, L"alt2"},
                                             {pc::kPortServ, L" 6000"},
                                             {pc::kPortLUZovrin, L"4999"},
                                             {pc::kPortData, L"+7000"},
                                             {pc::kUser, L"Иванов"},
                                             {pc::kProfil, L"Смена 1"},
                                             {pc::kUrlService, L"http://h/p"}};
  for (const auto& [c, t] : texts) Type(c, t);
  ClickExtra1(true);
  ClickExtra2(true);
  for (int c : {pc::kEnableService, pc::kDirectGGS, pc::kBigPanel, pc::kNoShowEvent, pc::kFullWindows,
                pc::kNewDinamics, pc::kShortDial, pc::kUseVAD, pc::kNewOnlyCall, pc::kAvtoOpenVideo,
                pc::kEnableProfil})
    m_controls.SetCheck(c, true);
  // The box is ticked before the seconds are typed, because ticking it can fill the field itself
  // and would then overwrite the 15.
  ClickReconnect(true);
  Type(pc::kReconnect, L"15");
  ASSERT_EQ(Save(), Close::Ok) << m_boxes.LastText();
  const CParPultC& p = Settings(entry);
  EXPECT_EQ(entry.Name, L"Полное 2");
  EXPECT_TRUE(p.UseDomain);
  EXPECT_FALSE(p.UseCloud);
  EXPECT_EQ(p.Team, L"Орг");
  // The array keeps the order main, first extra, second extra.
  EXPECT_EQ(p.AddrServ, (std::array<std::wstring, 3>{L"srv", L"alt1", L"alt2"}));
  EXPECT_EQ(p.TotalAddr, 3);
  EXPECT_EQ(p.PortServ, 6000);
  EXPECT_EQ(p.PortLUZovrin, 4999);
  EXPECT_EQ(p.PortData, 7000);
  EXPECT_EQ(p.User, L"Иванов");
  EXPECT_EQ(p.Profil, L"Смена 1");
  EXPECT_TRUE(p.Remote);
  EXPECT_TRUE(p.EnableService);
  EXPECT_EQ(p.URLService, L"http://h/p");
  EXPECT_TRUE(p.DirectGGSButton && p.BigPanelLift && p.NoShowEventFromDisable && p.FullWindowsDinamics &&
              p.NewDinamics && p.NewOnlyCall && p.AvtoOpenVideo && p.EnableProfil);
  // These three settings are edited in the dialog of one entry but stored in the list, so they are
  // not per connection.
  EXPECT_TRUE(m_list.ShortDial);
  EXPECT_TRUE(m_list.UseVAD);
  EXPECT_EQ(m_list.Reconnect, 15);
  // The key field was never touched and held the mask, so the old key must survive and the mask
  // must not be stored.
  EXPECT_EQ(p.SystemKey, L"old");
}

TEST(DialogExchangeParse, TakesDecimalIntegersThatFit32Bits) {
  struct Case {
    const char* name;
    std::wstring text;
    std::optional<std::int32_t> want;
  };
  // The limit is the value, not the length: thirty digits with leading zeros give 1, while
  // 2147483648 is one too many. 4294972296 minus 2^32 is 5000, a valid port, which is why overflow
  // has to be refused and not wrapped.
  const Case cases[] = {
      {"zero", L"0", 0},
      {"blanks around", L"  42 ", 42},
      {"sign", L"-7", -7},
      {"largest", L"2147483647", 2147483647},
      {"smallest", L"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"one past", L"2147483648", std::nullopt},
      {"would wrap to 5000", L"4294972296", std::nullopt},
      {"many digits", L"000000000000000000000000000001", 1},
      {"empty", L"", std::nullopt},
      {"sign only", L"-", std::nullopt},
      {"letters after", L"12ab", std::nullopt},
      {"hex", L"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DialogExchange::ParseInt(c.text), c.want);
  }
}

TEST(DialogExchangeChecks, StopAtTheFirstFailingField) {
  FakeControls controls;
  controls.texts = {{1, L"x"}, {2, L"5"}, {3, L"toolong"}};
  // True makes the exchange read from the controls and check; false, used further down, is the
  // filling direction.
  vexo::DialogExchange dx(controls, true);
  // Starting at 9 shows that a failed read leaves its variable as it was and doesn't set it to 0.
  std::int32_t a = 9, b = 0;
  std::wstring s = L"kept";
  dx.Int(1, a);
  dx.Int(2, b);
  dx.Text(3, s);
  // The kept text has four characters and would break the limit of three, but the first failure
  // stands and this check adds nothing.
  dx.MaxChars(3, s, 3);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, 0) << "nothing after the failing field is read";
  EXPECT_EQ(s, L"kept");
  // Stops the test here if there is no failure, since the next line dereferences it.
  ASSERT_TRUE(dx.Failure());
  EXPECT_EQ(*dx.Failure(), (vexo::ExchangeFailure{1, L"Пожалуйста введите целое число."}));
  // Filling never checks.
  vexo::DialogExchange fill(controls, false);
  // 99 lies outside 0 to 1 and the text below is longer than one character, yet stored values that
  // break a limit must not keep the dialog from opening.
  fill.MinMax(2, 99, 0, 1);
  fill.MaxChars(3, L"long", 1);
  EXPECT_FALSE(fill.Failed());
}

}  // namespace
