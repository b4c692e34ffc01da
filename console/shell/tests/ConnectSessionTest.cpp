/*
 * Drives ConnectSession, the logic behind the connection dialog, without a window, a server or a
 * real clock. Dialog wires a session to doubles for the view, root, audio, timers and message
 * queue, and the fixture adds a temporary folder and the parts that several dialogs share. A press
 * of Connect starts a worker whose result is posted to the queue, and nothing reaches the session
 * until the test pumps it, so busy and idle states can be checked at fixed points. Time moves only
 * when a test advances the driven timers. Saved lists and log lines are read back from the folder.
 */
#include "console/shell/ConnectSession.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/crypto/Digest.h"
#include "console/shell/ConnectAudio.h"
#include "console/shell/tests/ConnectTestSupport.h"
#include "console/shell/tests/NullConnectAudio.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/text/Text.h"

namespace {

using namespace connecttest;
using vexo::ConnectValues;

// The controls as plain fields: what was shown is what is read back, unless a test "types".
class RecordingView : public vexo::ConnectView {
 public:
  void ShowValues(const ConnectValues& v) override { controls = v; }
  void ReadValues(ConnectValues& v) override {
    // The caller's enableProfil survives the read: the other values come from the controls, but
    // this flag is put back so that the view's older copy cannot overwrite it.
    const bool flag = v.enableProfil;
    v = controls;
    v.enableProfil = flag;
  }
  void FillDevices(const std::vector<std::wstring>& in, const std::vector<std::wstring>& out,
                   const std::vector<std::wstring>& p) override {
    wavIn = in;
    wavOut = out;
    ports = p;
  }
  void FillUsers(const std::vector<std::wstring>& u) override { users = u; }
  void FillProfiles(const std::vector<std::wstring>& p) override { profiles = p; }
  void FillConnections(const std::vector<std::wstring>& n, const std::wstring& s) override {
    connections = n;
    selected = s;
  }
  void ApplyStates(const vexo::ControlStates& s) override {
    // Merges instead of replacing: an id missing from s keeps the state it had before.
    for (const auto& [id, on] : s) enabled[id] = on;
  }
  void EnableControl(int id, bool on) override { enabled[id] = on; }
  // Keeps the full history of texts for each control, which lets the sound tests compare a whole
  // countdown and not just its last value.
  void SetControlText(int id, const std::wstring& text) override { texts[id].push_back(text); }
  void SetCaption(const std::wstring& text) override { captions.push_back(text); }
  void SetProgress(int p) override { progress.push_back(p); }
  void SetKeyBrush(bool on) override { keyBrush = on; }
  void Compact() override { compact = true; }
  void ErrorBox(const std::wstring& text) override { errors.push_back(text); }
  void InfoBox(const std::wstring& text) override { infos.push_back(text); }
  bool AskYesNo(const std::wstring& text) override {
    questions.push_back(text);
    return answerYes;
  }
  void End(bool ok) override { ended = ok; }

  // Gives the latest text of a control, or an empty string if none was ever set. It looks up with
  // find because operator[] would add an entry and could not be used in a const method.
  std::wstring Text(int id) const {
    const auto it = texts.find(id);
    return it == texts.end() || it->second.empty() ? std::wstring() : it->second.back();
  }

  ConnectValues controls;
  std::vector<std::wstring> wavIn, wavOut, ports, users, profiles, connections;
  std::wstring selected;
  std::map<int, bool> enabled;
  std::map<int, std::vector<std::wstring>> texts;
  std::vector<std::wstring> captions, errors, infos, questions;
  std::vector<int> progress;
  bool keyBrush = false;
  bool compact = false;
  bool answerYes = true;
  // Has three states: no value while the dialog stays open, true when it ended connected, false
  // when it ended with Cancel. Tests for an open dialog must therefore check has_value and not
  // compare with false.
  std::optional<bool> ended;
};

// One dialog's session with its doubles over a list in a temporary folder.
struct Dialog {
  Dialog(ConnectFolder& folder, CZarvoApp& app, RootDouble& root, BroadcastDouble& broadcast,
         std::atomic<bool>& abortFlag, vexo::ConnectSwitches switches = {}, bool unattended = false,
         vexo::IConnectAudio* soundCard = nullptr)
      : abort(abortFlag), list(folder.Dir(), folder.env) {
    vexo::ConnectEnv env;
    env.log = &app.m_log;
    env.waitThreadStop = [&app](const std::atomic<std::uint32_t>& running, std::wstring_view thread) {
      app.WaitThreadStop(running, thread);
    };
    env.list = &list;
    env.root = &root;
    // A test may bring its own sound layer; otherwise the double is used. The pointer is not
    // owned, so the caller's object has to outlive this Dialog.
    env.audio = soundCard ? soundCard : &audio;
    env.param = &param;
    env.host = &host;
    env.broadcast = &broadcast;
    env.timers = &timers;
    env.dialog = &sink;
    env.abort = &abort;
    env.options = &options;
    env.switches = std::move(switches);
    env.unattended = unattended;
    env.serialPorts = [] { return std::vector<std::wstring>{L"/dev/ttyUSB0"}; };
    session = std::make_unique<vexo::ConnectSession>(env, view);
    // The callback captures this, so a Dialog must stay where it was built. Open creates it
    // directly on the heap and passes on the pointer for that reason.
    timers.onTimer = [this](int id) { session->OnTimer(id); };
  }
  // Hands the queued messages to the session, as the dialog's thread does.
  void Pump() {
    while (auto m = sink.Take()) session->OnMessage(m->message, m->wParam, m->lParam);
  }
  // Hands over the oldest message alone: a message that starts the worker must not also hand
  // over the result the worker may already have posted behind it.
  std::uint32_t PumpOne() {
    // An empty queue gives 0 instead of waiting, so a test that expects a certain message fails at
    // its comparison and does not hang.
    const auto m = sink.Take();
    if (!m) return 0;
    session->OnMessage(m->message, m->wParam, m->lParam);
    return m->message;
  }
  // Waits for the worker's result and hands everything over.
  void Finish() {
    // A fatal assertion returns from this helper alone. If no result arrives, the failure is
    // recorded, nothing is pumped, and the calling test carries on with its next line.
    ASSERT_TRUE(sink.WaitFor(vexo::kMsgConnectDone));
    Pump();
  }

  // A reference to the fixture's flag, which RootDouble holds too. What the session writes here is
  // what the root sees during its start.
  std::atomic<bool>& abort;
  CListDisp list;
  AudioDouble audio;
  ParamDouble param;
  HostDouble host;
  DrivenTimers timers;
  QueueSink sink;
  vexo::ConnectOptions options;
  RecordingView view;
  // Declared last and so destroyed first, while the list, timers, queue and view that it points to
  // still exist. Keep it below them.
  std::unique_ptr<vexo::ConnectSession> session;
};

class ConnectSessionTest : public ::testing::Test {
 protected:
  // Returns the log without the two leading blank-separated fields of each line, so that tests
  // compare the message alone. The log is written out first, since the lines are read back from
  // the file.
  std::vector<std::string> LogLines() {
    logtest::WriteOut(app->m_log);
    std::vector<std::string> lines;
    for (const auto& line :
         logtest::Lines(logtest::ReadFile(folder.Dir() / "LogZarvoBad" / "B0000001.Bad"))) {
      // Finds the second blank: "x y some text" becomes "some text". With no blank at all, npos +
      // 1 wraps to 0, the second search fails too, and the line is kept whole.
      const auto blank = line.find(' ', line.find(' ') + 1);
      lines.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    }
    return lines;
  }
  // Each call opens a new dialog on the same folder, so it reads whatever an earlier one saved.
  // The app, root, broadcast and abort flag are shared as well, which is how a test plays two
  // consoles side by side.
  std::unique_ptr<Dialog> Open(vexo::ConnectSwitches switches = {}, bool unattended = false,
                               vexo::IConnectAudio* soundCard = nullptr) {
    auto d = std::make_unique<Dialog>(folder, *app, root, broadcast, rootAbort, std::move(switches),
                                      unattended, soundCard);
    d->session->OnInitDialog();
    return d;
  }

  // Declared before app, which keeps its log in this folder: the folder is created first and goes
  // away last.
  ConnectFolder folder;
  std::unique_ptr<CZarvoApp> app = std::make_unique<CZarvoApp>(CZarvoApp::Options{folder.Dir(), {}});
  // One flag for the root double and the sessions, so an abort raised by a session can be observed
  // from inside the root's start.
  std::atomic<bool> rootAbort{false};
  RootDouble root{rootAbort};
  BroadcastDouble broadcast;
};

TEST(ConnectIdentity, IsTheCrcOfConnectionDotUser) {
  EXPECT_EQ(vexo::InstanceId(L"Main", L"oper"), 410006367u);
  EXPECT_EQ(vexo::InstanceName(vexo::InstanceId(L"Main", L"oper")), "Zarvo_410006367");
  // Only the joined text counts: both pairs become "a.b.c" and so share one id. Swapping the two
  // names, as on the next line, changes the text and with it the id.
  EXPECT_EQ(vexo::InstanceId(L"a.b", L"c"), vexo::InstanceId(L"a", L"b.c"));
  EXPECT_NE(vexo::InstanceId(L"a", L"b"), vexo::InstanceId(L"b", L"a"));
  EXPECT_EQ(Crc32OfText(L""), 0u);
  EXPECT_EQ(vexo::InstanceId(L"", L""), Crc32OfText(L"."));
}

TEST(ConnectStates, FollowTheChoicesWhileIdleAndLockEverythingButConnectWhileBusy) {
  struct Case {
    const char* name;
    bool hard, profiles, compact, empty;
    std::map<int, bool> want;  // only the controls that differ between rows
  };
  const Case cases[] = {
      {"sound card, no profiles",
       false,
       false,
       false,
       false,
       {{vexo::kIdProfile, false},
        {vexo::kIdPort, false},
        {vexo::kIdWavIn, true},
        {vexo::kIdWavOut, true},
        {vexo::kIdDeleteName, true},
        {vexo::kIdEdit, true},
        {vexo::kIdDelete, true}}},
      {"converter with profiles",
       true,
       true,
       false,
       false,
       {{vexo::kIdProfile, true}, {vexo::kIdPort, true}, {vexo::kIdWavIn, false}, {vexo::kIdWavOut, false}}},
      {"compact form", false, false, true, false, {{vexo::kIdDeleteName, false}}},
      {"empty list",
       false,
       false,
       false,
       true,
       {{vexo::kIdEdit, false}, {vexo::kIdDelete, false}, {vexo::kIdNew, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectValues v;
    v.hardGGS = c.hard;
    // The states are read with at(), which throws for an unknown id, so a control dropped from the
    // map fails the test and does not pass as disabled.
    const auto states = vexo::IdleStates(v, c.profiles, c.compact, c.empty);
    for (const auto& [id, on] : c.want) EXPECT_EQ(states.at(id), on) << id;
    EXPECT_TRUE(states.at(vexo::kIdConnect));
    EXPECT_TRUE(states.at(vexo::kIdUser));
    EXPECT_TRUE(states.at(vexo::kIdPassword));
  }
  // Connect stays enabled while busy because the same button then cancels the try.
  for (const auto& [id, on] : vexo::BusyStates()) EXPECT_EQ(on, id == vexo::kIdConnect) << id;
  // Equal sizes guard against a control known to the idle map alone: states are merged into the
  // view, so such a control would keep its idle state during a try.
  EXPECT_EQ(vexo::BusyStates().size(), vexo::IdleStates({}, true, false, false).size());
}

// Covers each source by itself: directGGSButton and newDinamics are set by the switches,
// bigPanelLift by the connection, and all three come out on. newOnlyCall and enableProfil are set
// on the connection, and a flag set by neither stays off.
TEST(ConnectOptionsTest, FlagsOrTheConnectionForFiveTheConnectionAloneForTheRest) {
  CParPultC entry(nullptr);
  entry.BigPanelLift = true;
  entry.NewOnlyCall = true;
  entry.EnableProfil = true;
  vexo::ConnectSwitches switches;
  switches.directGGSButton = true;
  switches.newDinamics = true;
  const auto o = vexo::MakeConnectOptions(switches, &entry);
  EXPECT_TRUE(o.directGGSButton);
  EXPECT_TRUE(o.bigPanelLift);
  EXPECT_TRUE(o.newDinamics);
  EXPECT_FALSE(o.noShowEventFromDisable);
  EXPECT_TRUE(o.newOnlyCall);
  EXPECT_TRUE(o.enableProfil);
  EXPECT_FALSE(o.avtoOpenVideo);
  // Without a connection the switches still count, and whatever came from the entry falls back to
  // off.
  const auto none = vexo::MakeConnectOptions(switches, nullptr);
  EXPECT_TRUE(none.directGGSButton);
  EXPECT_FALSE(none.bigPanelLift);
  EXPECT_FALSE(none.newOnlyCall);
  EXPECT_FALSE(none.enableProfil);
}

TEST_F(ConnectSessionTest, OpensWithTheRememberedValuesAndTheChosenConnection) {
  folder.WriteList({{.name = L"Main", .chosen = false},
                    {.name = L"Second",
                     .chosen = true,
                     .remote = false,
                     .user = L"boss",
                     .profile = L"night",
                     .enableProfil = true,
                     .systemKey = L"k"}},
                   [](CListDisp& l) {
                     l.LastName = L"oper";
                     l.LastProfil = L"day";
                     // Selects the converter path, so the volumes shown must be the H pair, 3 and
                     // 12, and the port is enabled while the wave inputs are not.
                     l.TypVoiceCnv = 1;
                     l.VolumInH = 3;
                     l.VolumOutH = 12;
                     // No remembered input device. The form shows index 0 for it, while the valid
                     // output index 1 is taken over unchanged.
                     l.NumWavIn = -1;
                     l.NumWavOut = 1;
                     l.Port = L"/dev/ttyS1";
                     l.ListName = {{L"boss", {L"night", L"day"}}, {L"oper", {L"day"}}};
                   });
  auto d = Open();
  const auto& v = d->view.controls;
  EXPECT_EQ(v.connection, L"Second");
  EXPECT_EQ(v.user, L"boss");  // the connection's own user wins over the last one
  EXPECT_EQ(v.profile, L"night");
  EXPECT_FALSE(v.remote);
  EXPECT_TRUE(v.hardGGS);
  EXPECT_EQ(v.volIn, 3);
  EXPECT_EQ(v.volOut, 12);
  EXPECT_EQ(v.wavIn, 0);
  EXPECT_EQ(v.wavOut, 1);
  EXPECT_EQ(v.port, L"/dev/ttyS1");
  EXPECT_TRUE(d->view.keyBrush);
  EXPECT_EQ(d->view.connections, (std::vector<std::wstring>{L"Main", L"Second"}));
  EXPECT_EQ(d->view.users, (std::vector<std::wstring>{L"boss", L"oper"}));
  EXPECT_EQ(d->view.profiles, (std::vector<std::wstring>{L"night", L"day"}));
  EXPECT_EQ(d->view.ports, (std::vector<std::wstring>{L"/dev/ttyUSB0"}));
  EXPECT_EQ(d->view.wavIn.size(), 2u);
  EXPECT_TRUE(d->view.enabled[vexo::kIdProfile]);
  EXPECT_TRUE(d->view.enabled[vexo::kIdPort]);
  EXPECT_FALSE(d->view.enabled[vexo::kIdWavIn]);
  EXPECT_EQ(d->view.Text(vexo::kIdConnect), L"Подключение");

  // Choosing the other connection: its flags, no profiles, the user typed stays.
  d->view.controls.user = L"typed";
  // Main has no user of its own in this list, so there is nothing to replace the typed name with.
  // The flags and the key colour, by contrast, must follow the new choice.
  d->session->OnSelectConnection(L"Main");
  EXPECT_EQ(d->view.controls.user, L"typed");
  EXPECT_TRUE(d->view.controls.remote);
  EXPECT_FALSE(d->view.keyBrush);
  EXPECT_FALSE(d->view.enabled[vexo::kIdProfile]);
  EXPECT_TRUE(d->view.profiles.empty());
  // While the dialog is open, the host knows its message sink; a successful connection sets this
  // back to null.
  EXPECT_EQ(d->host.openDialog, &d->sink);
}

TEST_F(ConnectSessionTest, TheDeviceListsShowTheSoundCardsNamesInOrder) {
  vexo::ManualAudioClock clock;
  vexo::FakeAudioBackend card(clock);
  card.SetDevices({L"Микрофон (USB)", L"Линейный вход", L"Стерео микшер"}, {L"Динамики", L"HDMI"});
  vexo::NullSoundTest soft, hard;
  // Uses the real ConnectAudio over a fake sound card instead of AudioDouble, so the names pass
  // through the code that lists the devices. The clock, card and sound tests are declared before
  // the dialog and outlive it.
  vexo::ConnectAudio audio(card, soft, hard);
  auto d = Open({}, false, &audio);
  EXPECT_EQ(d->view.wavIn,
            (std::vector<std::wstring>{L"Микрофон (USB)", L"Линейный вход", L"Стерео микшер"}));
  EXPECT_EQ(d->view.wavOut, (std::vector<std::wstring>{L"Динамики", L"HDMI"}));

  vexo::FakeAudioBackend none(clock);  // no sound card: empty lists, nothing fails
  vexo::NullSoundTest silentSoft, silentHard;
  vexo::ConnectAudio silent(none, silentSoft, silentHard);
  auto e = Open({}, false, &silent);
  EXPECT_TRUE(e->view.wavIn.empty());
  EXPECT_TRUE(e->view.wavOut.empty());
}

TEST_F(ConnectSessionTest, TheProfileSwitchOffersTheLastUsersProfilesWithoutAChosenConnection) {
  folder.WriteList({{.name = L"Main"}}, [](CListDisp& l) {
    l.LastName = L"oper";
    l.LastProfil = L"night";
    l.ListName = {{L"oper", {L"night", L"day"}}};
  });
  vexo::ConnectSwitches switches;
  switches.profiles = true;
  auto d = Open(switches);
  // No connection is marked as chosen, so the profiles can only come from the last user's
  // remembered list, and the switch is what makes them appear. The plain dialog further down opens
  // on the same list without the switch and shows none.
  EXPECT_TRUE(d->view.selected.empty());
  EXPECT_EQ(d->view.controls.profile, L"night");
  EXPECT_EQ(d->view.profiles, (std::vector<std::wstring>{L"night", L"day"}));
  EXPECT_TRUE(d->view.enabled[vexo::kIdProfile]);
  auto plain = Open();
  EXPECT_TRUE(plain->view.controls.profile.empty());
  EXPECT_TRUE(plain->view.profiles.empty());
}

TEST_F(ConnectSessionTest, TheConverterSwitchKeepsEachPathsLevels) {
  folder.WriteList({{.name = L"Main", .chosen = true}}, [](CListDisp& l) {
    l.VolumInS = 2;
    l.VolumOutS = 4;
    l.VolumInH = 9;
    l.VolumOutH = 11;
  });
  auto d = Open();
  EXPECT_EQ(d->view.controls.volIn, 2);
  // The change handler first stores the shown levels under the path being left, then loads those
  // of the other path. The 5 goes to VolumInS and 9 appears from VolumInH; switching back brings
  // up 5, not the 2 read at the start.
  d->view.controls.volIn = 5;  // moved before switching
  d->view.controls.hardGGS = true;
  d->session->OnHardGGSChanged();
  EXPECT_EQ(d->view.controls.volIn, 9);
  EXPECT_EQ(d->view.controls.volOut, 11);
  EXPECT_EQ(d->list.VolumInS, 5);
  EXPECT_EQ(d->list.TypVoiceCnv, 1);
  EXPECT_TRUE(d->view.enabled[vexo::kIdPort]);
  d->view.controls.hardGGS = false;
  d->session->OnHardGGSChanged();
  EXPECT_EQ(d->view.controls.volIn, 5);
  EXPECT_EQ(d->list.VolumInH, 9);
  EXPECT_EQ(d->list.TypVoiceCnv, 0);
}

TEST_F(ConnectSessionTest, WithoutAddressesNothingIsTriedAndTheTryFails) {
  folder.WriteList({{.name = L"Main", .chosen = true, .totalAddr = 0}},
                   [](CListDisp& l) { l.LastName = L"oper"; });
  auto d = Open();
  d->session->OnConnect();
  // Free of a race even if the worker has already finished: its result waits in the queue, and the
  // session stays busy until Finish hands it over.
  EXPECT_TRUE(d->session->IsConnecting());
  EXPECT_EQ(d->view.Text(vexo::kIdConnect), L"Отменить");
  EXPECT_FALSE(d->view.enabled[vexo::kIdUser]);
  EXPECT_TRUE(d->timers.IsSet(vexo::kTimerProgress));
  d->Finish();
  EXPECT_TRUE(root.Calls().empty());
  EXPECT_FALSE(d->session->IsConnecting());
  EXPECT_FALSE(d->view.ended.has_value());
  EXPECT_EQ(d->view.Text(vexo::kIdConnect), L"Подключение");
  EXPECT_TRUE(d->view.enabled[vexo::kIdUser]);
  EXPECT_FALSE(d->timers.IsSet(vexo::kTimerProgress));
  EXPECT_EQ(d->view.progress.back(), 0);
  // The begin line stands alone because the outcome is logged per address, and with totalAddr 0
  // there is none to log.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Удаленное подключение Main/oper/ - начало"}));
}

TEST_F(ConnectSessionTest, TriesTheAddressesInOrderAndStopsAtTheFirstSuccess) {
  folder.WriteList({{.name = L"Main", .chosen = true, .totalAddr = 3}},
                   [](CListDisp& l) { l.LastName = L"oper"; });
  // Answers are keyed by address index. Index 0 fails and index 1 succeeds, so the answer for
  // index 2 must stay unused and two calls are expected.
  root.answers = {{0, false}, {1, true}, {2, true}};
  auto d = Open();
  d->view.controls.password = L"secret";
  d->session->OnConnect();
  ASSERT_TRUE(d->sink.WaitFor(vexo::kMsgConnectDone));
  d->Pump();
  const auto calls = root.Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].args.index, i);
    EXPECT_TRUE(calls[i].args.remote);
    EXPECT_EQ(calls[i].args.user, L"oper");
    EXPECT_EQ(calls[i].args.password, L"secret");
    EXPECT_EQ(calls[i].args.connection, L"Main");
  }
  // One caption for each address tried, then the plain title again once the try is over.
  EXPECT_EQ(d->view.captions,
            (std::vector<std::wstring>{L"Подключение к srv1", L"Подключение к srv2", L"Подключение"}));
  EXPECT_EQ(d->view.ended, true);
  EXPECT_EQ(d->host.openDialog, nullptr);
  // A remote connection starts both frame timers. A direct one starts a single timer, as the next
  // test checks.
  EXPECT_EQ(d->host.frameTimers, (std::vector<std::pair<int, int>>{{1, 1000}, {3, 5000}}));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Удаленное подключение Main/oper/ - начало",
                                                  "Удаленное подключение NumIP=0 Main/oper/ - неудачно",
                                                  "Удаленное подключение NumIP=1 Main/oper/ - успешно"}));
}

TEST_F(ConnectSessionTest, TheCloudAndTheDirectConnectionTryOnce) {
  struct Case {
    const char* name;
    Entry entry;
    std::wstring progress;
    bool remote;
    std::string begin;
  };
  const Case cases[] = {
      {"cloud",
       {.name = L"C", .chosen = true, .totalAddr = 3, .useCloud = true},
       L"Подключение к VEXOCloud",
       true,
       "Удаленное подключение C/u/ - начало"},
      {"direct",
       {.name = L"D", .chosen = true, .remote = false},
       L"",
       false,
       "Локальное подключение D/u/ - начало"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has its own folder, app and root, so that the log file and the recorded calls hold
    // this row's try alone.
    ConnectFolder own;
    own.WriteList({c.entry}, [](CListDisp& l) { l.LastName = L"u"; });
    RootDouble ownRoot(rootAbort);
    ownRoot.answers = {{0, true}};
    CZarvoApp ownApp({own.Dir(), {}});
    Dialog d(own, ownApp, ownRoot, broadcast, rootAbort);
    d.session->OnInitDialog();
    d.session->OnConnect();
    d.Finish();
    ASSERT_EQ(ownRoot.Calls().size(), 1u);
    EXPECT_EQ(ownRoot.Calls()[0].args.remote, c.remote);
    EXPECT_EQ(ownRoot.Calls()[0].args.index, 0);
    // A direct try announces no address, so the first caption recorded is already the plain title
    // that is set at the end.
    EXPECT_EQ(d.view.captions.front(), c.progress.empty() ? L"Подключение" : c.progress);
    EXPECT_EQ(d.view.ended, true);
    // The cloud row lists three addresses but still makes one start with index 0 and counts as
    // remote, so it gets two frame timers against one for the direct row.
    EXPECT_EQ(d.host.frameTimers.size(), c.remote ? 2u : 1u);
    logtest::WriteOut(ownApp.m_log);
    const auto text = logtest::ReadFile(own.Dir() / "LogZarvoBad" / "B0000001.Bad");
    EXPECT_NE(text.find(c.begin), std::string::npos);
  }
}

TEST_F(ConnectSessionTest, AbortStopsTheRootAndReturnsToIdleWhileCancelWaits) {
  folder.WriteList({{.name = L"Main", .chosen = true, .totalAddr = 3}},
                   [](CListDisp& l) { l.LastName = L"oper"; });
  root.hold = true;
  root.answers = {{0, true}};
  auto d = Open();
  d->session->OnConnect();
  // The root is held inside its start, so the abort below is certain to hit a try that is running
  // and not one that is already over.
  ASSERT_TRUE(root.WaitStarts(1));
  // Cancel is refused while the worker runs: false tells the dialog not to close yet.
  EXPECT_FALSE(d->session->OnCancel());
  EXPECT_FALSE(d->view.ended.has_value());

  d->session->OnConnect();  // the button, now "Отменить"
  // After the abort even this button is off until the result arrives, so a third press cannot
  // start a new try on top of the one that is ending.
  EXPECT_FALSE(d->view.enabled[vexo::kIdConnect]);
  EXPECT_TRUE(d->abort.load());
  EXPECT_EQ(root.Stops(), 1);
  d->Finish();
  const auto calls = root.Calls();
  ASSERT_EQ(calls.size(), 1u);  // no further address once aborted
  EXPECT_FALSE(d->view.ended.has_value());
  EXPECT_TRUE(d->view.enabled[vexo::kIdConnect]);
  EXPECT_TRUE(d->view.enabled[vexo::kIdUser]);
  EXPECT_EQ(d->view.Text(vexo::kIdConnect), L"Подключение");

  // Idle again: a second try starts cleanly and may succeed.
  root.hold = false;
  // Clears the recorded calls but not the answers: the second try still succeeds through {0,
  // true}.
  root.Reset();
  d->session->OnConnect();
  // A new try must lower the abort flag itself. If it stayed raised from the last one, this try
  // would count as aborted from the start.
  EXPECT_FALSE(d->abort.load());
  d->Finish();
  EXPECT_EQ(d->view.ended, true);
}

TEST_F(ConnectSessionTest, TheRootSeesTheAbortFlagWhenStoppedInsideItsStart) {
  folder.WriteList({{.name = L"Main", .chosen = true, .totalAddr = 2}});
  root.hold = true;
  root.answers = {{0, true}, {1, true}};
  auto d = Open();
  d->session->OnConnect();
  ASSERT_TRUE(root.WaitStarts(1));
  // The same call is read twice. Before the press its start has not seen the flag; after the
  // result it has, although the start was already running. A session that stopped the root without
  // raising the flag would fail the second check.
  EXPECT_FALSE(root.Calls()[0].abortSeen);
  d->session->OnConnect();
  d->Finish();
  ASSERT_EQ(root.Calls().size(), 1u);
  EXPECT_TRUE(root.Calls()[0].abortSeen);
}

TEST_F(ConnectSessionTest, APressWhileTheResultIsOnItsWayNeverEndsConnectedWithAStoppedRoot) {
  folder.WriteList({{.name = L"Main", .chosen = true}});
  root.answers = {{0, true}};
  auto d = Open();
  d->session->OnConnect();
  ASSERT_TRUE(d->sink.WaitFor(vexo::kMsgConnectDone));
  d->session->OnConnect();  // the operator's press, before the result is handled
  d->Pump();
  const bool stopped = root.Stops() != 0;
  // Two outcomes are allowed: the press stops the root and the dialog stays open, or the press is
  // too late and the dialog ends connected with the root untouched. The inequality rejects both
  // mixed cases, connected with a stopped root and neither of the two.
  EXPECT_NE(stopped, d->view.ended == true);
  EXPECT_FALSE(d->session->IsConnecting());
}

TEST_F(ConnectSessionTest, RemoteWithoutAKnownConnectionStartsNothing) {
  folder.WriteList({});
  auto d = Open();
  d->view.controls.remote = true;
  d->view.controls.connection = L"Nowhere";
  d->session->OnConnect();
  // The check comes before the worker is started: the operator gets a message, and the session
  // never turns busy.
  EXPECT_EQ(d->view.infos, (std::vector<std::wstring>{L"Не выбрано подключение"}));
  EXPECT_FALSE(d->session->IsConnecting());
  EXPECT_FALSE(d->view.enabled[vexo::kIdEdit]);
}

TEST_F(ConnectSessionTest, ASecondConsoleForTheSameIdentityIsRefusedAndNoticesTheFirst) {
  folder.WriteList({{.name = L"Main", .chosen = true}}, [](CListDisp& l) { l.LastName = L"oper"; });
  root.answers = {{0, true}};
  auto first = Open();
  first->session->OnConnect();
  first->Finish();
  ASSERT_EQ(first->view.ended, true);
  // Moves the lock out of the first session, as a console does once the dialog has done its work.
  // While held lives, the pair Main and oper stays taken for the rest of the test.
  const vexo::InstanceLock held = first->session->TakeInstanceLock();
  ASSERT_TRUE(held.IsHeld());

  root.Reset();
  auto second = Open();
  second->session->OnConnect();
  const std::wstring text = L"Пользователь oper уже запустил приложение Zarvo";
  EXPECT_EQ(second->view.errors, (std::vector<std::wstring>{text}));
  // The refused console sends the id of the shared identity, by which the running one can
  // recognise that it is meant.
  EXPECT_EQ(broadcast.sent, (std::vector<std::uint32_t>{vexo::InstanceId(L"Main", L"oper")}));
  // The refusal also clears the session's own identity, so the retry below with another user
  // starts afresh.
  EXPECT_EQ(second->session->Identity(), 0u);
  EXPECT_FALSE(second->session->IsConnecting());
  EXPECT_TRUE(root.Calls().empty());
  EXPECT_EQ(second->view.Text(vexo::kIdConnect), L"Подключение");

  // Another user, another identity: it connects.
  second->view.controls.user = L"other";
  second->session->OnConnect();
  second->Finish();
  EXPECT_EQ(second->view.ended, true);
  EXPECT_EQ(root.Calls().size(), 1u);
  // Without the option nothing is guarded.
  root.Reset();
  auto third = Open();
  // The lock in held still exists at this point; with the option off the session does not ask for
  // one.
  third->view.controls.oneForUser = false;
  third->session->OnConnect();
  third->Finish();
  EXPECT_EQ(third->view.ended, true);
  const auto lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), vexo::ToUtf8(text)), lines.end());
}

// A lock folder others could have planted is refused; the console connects all the same and its
// log says that a second one of the identity could now start.
TEST_F(ConnectSessionTest, ARefusedLockFolderConnectsAndLogsThatTheCheckIsOff) {
  folder.WriteList({{.name = L"Main", .chosen = true}}, [](CListDisp& l) { l.LastName = L"oper"; });
  const auto run = vexo::UserRuntimeDir();
  ASSERT_FALSE(run.empty());
  // Adds rights for others to the folder and leaves the existing bits alone, which is enough for
  // the lock to be refused.
  std::filesystem::permissions(run, std::filesystem::perms::others_all, std::filesystem::perm_options::add);
  root.answers = {{0, true}};
  auto d = Open();
  d->session->OnConnect();
  d->Finish();
  EXPECT_EQ(d->view.ended, true);
  EXPECT_EQ(root.Calls().size(), 1u);
  const auto lines = LogLines();
  // Looks for the start of the line and the folder's path separately, so the wording between and
  // after them may change.
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& l) {
                           return l.starts_with("The single-instance check is off: no lock ") &&
                                  l.find(run.string()) != std::string::npos;
                         }),
            lines.end())
      << ::testing::PrintToString(lines);
  // Puts the rights back for whatever uses the folder next. The checks since the change are
  // EXPECTs, so a failed one still gets here; an ASSERT in between could return early and leave
  // the folder open.
  std::filesystem::permissions(run, std::filesystem::perms::others_all,
                               std::filesystem::perm_options::remove);
}

TEST_F(ConnectSessionTest, AFailedTryLetsTheIdentityGo) {
  folder.WriteList({{.name = L"Main", .chosen = true}}, [](CListDisp& l) { l.LastName = L"oper"; });
  auto first = Open();
  first->session->OnConnect();
  first->Finish();  // the root refuses
  ASSERT_FALSE(first->view.ended.has_value());
  // Taken while the first dialog is still alive, which shows that the failed try itself released
  // the lock and not the session's destructor.
  vexo::InstanceLock probe;
  EXPECT_EQ(probe.Acquire(vexo::InstanceName(vexo::InstanceId(L"Main", L"oper"))),
            vexo::InstanceLock::Result::Acquired);
}

TEST_F(ConnectSessionTest, TheSwitchesConnectByThemselvesAndShrinkTheForm) {
  folder.WriteList({{.name = L"A", .chosen = true}, {.name = L"B", .user = L"bob"}});
  root.answers = {{0, true}};
  vexo::ConnectSwitches switches;
  switches.password = L"pw";
  // Overrides the connection marked as chosen in the list, A. The user then comes from B's own
  // entry, as no switch names one.
  switches.connection = L"B";
  switches.profile = L"f1";
  switches.compact = true;
  auto d = Open(switches);
  EXPECT_TRUE(d->view.compact);
  EXPECT_FALSE(d->view.enabled[vexo::kIdDeleteName]);
  EXPECT_EQ(d->view.controls.connection, L"B");
  EXPECT_EQ(d->view.controls.user, L"bob");
  EXPECT_EQ(d->view.controls.profile, L"f1");
  EXPECT_EQ(d->view.controls.password, L"pw");
  EXPECT_EQ(d->timers.Interval(vexo::kTimerAutoConnect), std::chrono::milliseconds(500));
  // One millisecond short of the interval nothing may happen; the next one fires the timer. It
  // must then be unset, or the dialog would press Connect again every half second.
  d->timers.Advance(499ms);
  d->Pump();
  EXPECT_FALSE(d->session->IsConnecting());
  d->timers.Advance(1ms);
  EXPECT_FALSE(d->timers.IsSet(vexo::kTimerAutoConnect));
  EXPECT_EQ(d->PumpOne(), vexo::kMsgConnectPress);
  d->Finish();
  ASSERT_EQ(root.Calls().size(), 1u);
  EXPECT_EQ(root.Calls()[0].args.password, L"pw");
  EXPECT_EQ(root.Calls()[0].args.connection, L"B");
}

// With no one to answer the dialog, the password switch's own try that fails ends the dialog
// with Cancel; a try the operator pressed, or any try with someone at the screen, leaves it open.
TEST_F(ConnectSessionTest, AnUnattendedDialogEndsWhenThePasswordSwitchsTryFails) {
  folder.WriteList({{.name = L"Main", .chosen = true}}, [](CListDisp& l) { l.LastName = L"oper"; });
  struct Case {
    const char* name;
    bool unattended;
    bool bySwitch;
    bool ends;
  };
  const Case cases[] = {
      {"unattended, by the switch", true, true, true},
      {"unattended, pressed", true, false, false},
      {"attended, by the switch", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vexo::ConnectSwitches switches;
    // The password switch is what arms the automatic try, so the rows without it have to press the
    // button themselves.
    if (c.bySwitch) switches.password = L"wrong";
    auto d = Open(switches, c.unattended);
    if (c.bySwitch) {
      d->timers.Advance(500ms);
      ASSERT_EQ(d->PumpOne(), vexo::kMsgConnectPress);
    } else {
      d->session->OnConnect();
    }
    d->Finish();  // the root refuses
    EXPECT_FALSE(d->session->IsConnecting());
    if (c.ends) {
      // Compares with an optional holding false, because an empty one would mean that the dialog
      // is still open.
      EXPECT_EQ(d->view.ended, std::optional<bool>(false));
    } else {
      EXPECT_FALSE(d->view.ended.has_value());
    }
  }
  // A second console of the same identity is refused before any try: unattended, that ends too.
  vexo::InstanceLock first;
  // Held by the test itself in place of a first console. The refusal comes while the press is
  // handled, so there is no worker result to wait for and Finish is not called.
  ASSERT_EQ(first.Acquire(vexo::InstanceName(vexo::InstanceId(L"Main", L"oper"))),
            vexo::InstanceLock::Result::Acquired);
  vexo::ConnectSwitches switches;
  switches.password = L"pw";
  auto d = Open(switches, true);
  d->timers.Advance(500ms);
  ASSERT_EQ(d->PumpOne(), vexo::kMsgConnectPress);
  EXPECT_FALSE(d->session->IsConnecting());
  EXPECT_EQ(d->view.ended, std::optional<bool>(false));
}

TEST_F(ConnectSessionTest, TheProgressTurnsEveryHalfSecond) {
  folder.WriteList({{.name = L"Main", .chosen = true}});
  // Keeps the try running, since the progress timer is stopped as soon as a result is handled.
  root.hold = true;
  auto d = Open();
  d->session->OnConnect();
  d->timers.Advance(6000ms);
  // 6000 ms give twelve steps of 500 ms: the bar climbs from 1 to 10, falls back to 0 on the
  // eleventh and shows 1 on the twelfth.
  EXPECT_EQ(d->view.progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}));
  // Lets the held start return; without it no result would be posted and Finish would have nothing
  // to hand over.
  root.Release();
  d->Finish();
}

TEST_F(ConnectSessionTest, TheRecordTestCountsDownSpeakingThenListening) {
  folder.WriteList({{.name = L"Main", .chosen = true}});
  auto d = Open();
  d->session->OnRecordTest();
  EXPECT_FALSE(d->view.enabled[vexo::kIdPlayTest]);
  ASSERT_EQ(d->audio.soft.starts.size(), 1u);
  // The press shows 5 and the first five seconds count down to 0. The sixth switches from
  // recording to playback and starts again at 5, so after eight seconds the text stands at 3.
  d->timers.Advance(8000ms);
  EXPECT_EQ(d->audio.soft.switches, 1);
  d->audio.soft.running = false;  // the playback of what was recorded ran out
  // The watch timer notices that the playback has stopped and ends the test early, without
  // counting the remaining 3 down to 0.
  d->timers.Advance(100ms);
  EXPECT_EQ(d->view.texts[vexo::kIdRecordTest],
            (std::vector<std::wstring>{L"Говорите (5)", L"Говорите (4)", L"Говорите (3)", L"Говорите (2)",
                                       L"Говорите (1)", L"Говорите (0)", L"Слушайте (5)", L"Слушайте (4)",
                                       L"Слушайте (3)", L"Тест записи звука"}));
  EXPECT_FALSE(d->timers.IsSet(vexo::kTimerRecord));
  EXPECT_FALSE(d->timers.IsSet(vexo::kTimerRecordWatch));
  EXPECT_TRUE(d->view.enabled[vexo::kIdPlayTest]);
}

TEST_F(ConnectSessionTest, ThePlaybackTestFeedsTheSoundToTheChosenPathUntilPressedAgain) {
  folder.WriteList({{.name = L"Main", .chosen = true}});
  auto d = Open();
  d->view.controls.hardGGS = true;
  d->view.controls.port = L"/dev/ttyUSB0";
  d->view.controls.volIn = 6;
  d->session->OnPlayTest();
  ASSERT_EQ(d->audio.hard.starts.size(), 1u);
  // Port and level are read from the controls at the press, so values changed since the dialog
  // opened count. The converter is chosen, so the sound card path must stay unused.
  EXPECT_EQ(d->audio.hard.starts[0].port, L"/dev/ttyUSB0");
  EXPECT_EQ(d->audio.hard.starts[0].volIn, 6);
  EXPECT_EQ(d->audio.hard.fed, vexo::TestSoundBlocks().size() * 80);
  EXPECT_TRUE(d->audio.soft.starts.empty());
  EXPECT_FALSE(d->view.enabled[vexo::kIdRecordTest]);
  d->timers.Advance(2000ms);
  d->session->OnPlayTest();
  EXPECT_FALSE(d->audio.hard.running);
  // The press shows 5, the first tick shows 5 again and the second shows 4. The next press does
  // not restart the test but stops it and restores the button's text.
  EXPECT_EQ(d->view.texts[vexo::kIdPlayTest],
            (std::vector<std::wstring>{L"Слушайте (5)", L"Слушайте (5)", L"Слушайте (4)",
                                       L"Тест воспроизведения звука"}));
  EXPECT_FALSE(d->timers.IsSet(vexo::kTimerPlayWatch));
  EXPECT_TRUE(d->view.enabled[vexo::kIdRecordTest]);
}

TEST_F(ConnectSessionTest, ASuccessRemembersTheUsersProfileFirstAndSavesTheList) {
  folder.WriteList({{.name = L"Main", .chosen = true, .enableProfil = true}}, [](CListDisp& l) {
    l.ListName = {{L"oper", {L"day", L"night", L"week"}}};
  });
  root.answers = {{0, true}};
  // The rows build on each other: each dialog opens on the list saved by the row before it, so
  // their order matters.
  struct Case {
    const char* name;
    std::wstring user, profile;
    std::vector<vexo::UserList> want;
  };
  const Case cases[] = {
      {"known user, later profile", L"oper", L"week", {{L"oper", {L"week", L"night", L"day"}}}},
      {"known user, new profile", L"oper", L"eve", {{L"oper", {L"eve", L"night", L"day", L"week"}}}},
      {"new user", L"kate", L"day", {{L"oper", {L"week", L"night", L"day"}}, {L"kate", {L"day"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root.Reset();
    auto d = Open();
    d->view.controls.user = c.user;
    d->view.controls.profile = c.profile;
    d->session->OnConnect();
    d->Finish();
    ASSERT_EQ(d->view.ended, true);
    vexo::InstanceLock dropped = d->session->TakeInstanceLock();
    const auto saved = folder.ReadList();
    EXPECT_EQ(saved->LastName, c.user);
    EXPECT_EQ(saved->LastProfil, c.profile);
    // First and last entry are compared. For a single user they are the same entry; in the last
    // row they show that oper is unchanged and kate was added behind.
    EXPECT_EQ(saved->ListName.front(), c.want.front());
    EXPECT_EQ(saved->ListName.back(), c.want.back());
    if (std::string(c.name) == "known user, new profile") {
      // Put the list back as the next row expects it.
      folder.WriteList({}, [](CListDisp& l) { l.ListName = {{L"oper", {L"week", L"night", L"day"}}}; });
    }
  }
}

TEST_F(ConnectSessionTest, TheListButtonsAddEditAndRemoveConnectionsAndNames) {
  folder.WriteList({{.name = L"A", .chosen = true}, {.name = L"B"}}, [](CListDisp& l) {
    l.ListName = {{L"oper", {}}, {L"kate", {}}};
  });
  auto d = Open();
  // "Новое": the first free number; Cancel leaves the list alone.
  d->param.answer = false;
  d->session->OnNew();
  // Read back from the file and not from the dialog's list, so the check covers what was really
  // saved.
  EXPECT_EQ(folder.ReadList()->Pults.size(), 2u);
  d->param.answer = true;
  d->session->OnNew();
  ASSERT_EQ(d->param.runs.size(), 2u);
  // The cancelled run is counted as well, which is why this is the second. With two connections in
  // the list, 2 is the first free number.
  EXPECT_EQ(d->param.runs[1], (std::pair<int, bool>{2, true}));
  auto saved = folder.ReadList();
  ASSERT_EQ(saved->Pults.size(), 3u);
  // The new connection also becomes the chosen one, in the file as well as in the form.
  EXPECT_EQ(saved->FindDefault()->Name, L"Новая");
  EXPECT_EQ(d->view.connections, (std::vector<std::wstring>{L"A", L"B", L"Новая"}));
  EXPECT_EQ(d->view.controls.connection, L"Новая");

  // "Удалить" of the chosen one: asked, removed, the first becomes the chosen one.
  d->view.answerYes = false;
  d->session->OnDelete();
  // Answering No must leave the saved list as it was, with all three connections.
  EXPECT_EQ(folder.ReadList()->Pults.size(), 3u);
  d->view.answerYes = true;
  d->session->OnDelete();
  EXPECT_EQ(d->view.questions.back(), L"Удалить подключение Новая ?");
  saved = folder.ReadList();
  ASSERT_EQ(saved->Pults.size(), 2u);
  EXPECT_EQ(saved->FindDefault()->Name, L"A");
  EXPECT_EQ(d->view.controls.connection, L"A");

  // "Изменить" with an unknown name.
  d->view.controls.connection = L"gone";
  d->session->OnEdit();
  EXPECT_EQ(d->view.infos.back(), L"Не выбрано подключение");
  // Still the two runs from the New button: an unknown name ends with the message before the
  // parameter dialog is opened.
  EXPECT_EQ(d->param.runs.size(), 2u);

  // "Удалить имя".
  d->view.controls.user = L"oper";
  d->session->OnDeleteName();
  EXPECT_EQ(d->view.questions.back(), L"Исключить пользователя oper из списка запомненных ?");
  // The name goes from the form's list and, as the next line checks, from the saved one too,
  // leaving kate alone in both.
  EXPECT_EQ(d->view.users, (std::vector<std::wstring>{L"kate"}));
  EXPECT_EQ(folder.ReadList()->ListName.size(), 1u);
}

}  // namespace
