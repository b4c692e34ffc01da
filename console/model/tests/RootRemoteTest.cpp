// The root's operations on the remote link: the messages it queues, read back from a sender that
// keeps its frames, and the requests against peer_DispPeer --serve over UDP on 127.0.0.1.
#include <cstdio>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "common/link/testsupport/ScriptedServer.h"

#include "common/link/disp/ReceivDisp.h"
#include "common/link/testsupport/DispLinkSupport.h"
#include "common/link/testsupport/PeerProcess.h"
#include "console/model/Root.h"
#include "console/model/tests/ServerFixture.h"
#include "platform/net/SockAddr.h"
#include "platform/testsupport/TempDir.h"

namespace {

using namespace std::chrono_literals;
using vexo::testing::RemoteRoot;

// The roots made here borrow both the fixture's shell and the sender they are given. Whoever owns
// the sender must therefore drop the root first, and both derived fixtures do so in TearDown.
class RemoteFixture : public vexo::testing::ServerRootFixture {
 protected:
  // Gives a root whose sender is the caller's, held by plain pointer. m_remote is set by hand
  // because no connection is opened through the root here.
  std::unique_ptr<RemoteRoot> MakeRemoteRoot(CSendDisp& sender) {
    auto root = std::make_unique<RemoteRoot>(RootEnv{&m_shell, &m_gui}, nullptr);
    root->m_remote = true;
    root->sender = &sender;
    return root;
  }
};

// ---- messages

// Every message of every frame sent so far, in order.
std::vector<CDispMsg> SentMessages(vexo::test::CaptureLink& link) {
  // The loop takes each frame by value, so moving the read cursor does not touch the frame the
  // link keeps, and a later call reads the same messages again.
  std::vector<CDispMsg> out;
  for (auto f : link.Sent()) {
    // Messages are read from byte 4 of the frame on; NextMes then moves the cursor from message to
    // message until it finds no more.
    f.m_cursor = 4;
    CDispMsg m;
    while (f.NextMes(m)) out.push_back(m);
  }
  return out;
}

// Drops the first two bytes of a message, so the result opens with its type. For GradOff(3) that
// gives {20, 3, 0, 0, 0}: the type, then the number in four bytes, low byte first. The message
// must hold at least two bytes.
std::vector<std::uint8_t> Body(const CDispMsg& m) {
  const auto b = m.Bytes();
  return {b.begin() + 2, b.end()};  // from the type byte on
}

// Holds one sender and one root at a time and replaces both through Fresh. No server stands behind
// the sender, so its frames stay unacknowledged, and a test that sends many messages has to call
// Fresh in between.
class RemoteMessages : public RemoteFixture {
 protected:
  void SetUp() override { Fresh(); }
  // The root goes first because it points at the link.
  void TearDown() override {
    m_root.reset();
    m_link->Stop();
  }
  // A new sender and root: at most seven unacknowledged frames leave one sender.
  void Fresh() {
    // The old root points at the old link, so it is dropped before that link is stopped and
    // replaced. On the first call, from SetUp, both pointers are still null.
    m_root.reset();
    // The assignment below destroys the old link, which must have been stopped by then.
    if (m_link) m_link->Stop();
    m_link = std::make_unique<vexo::test::CaptureLink>(m_ticks);
    m_link->Start();
    m_root = MakeRemoteRoot(*m_link);
  }
  // The message the action queued: the one frame sent after it.
  std::vector<std::uint8_t> Queued(const std::function<bool()>& action, bool want = true) {
    // The count is taken before the action runs, so the wait below is for a frame that the action
    // itself caused.
    const std::size_t before = m_link->Sent().size();
    EXPECT_EQ(action(), want);
    // An empty result means that no new frame came. It cannot match an expected body, since those
    // hold at least the type byte.
    if (!m_link->WaitSent(before + 1)) return {};
    const auto all = SentMessages(*m_link);
    // Only the last message is given back. If the action queued two, the first would not show
    // here, so tests that care also check the size of SentMessages.
    return all.empty() ? std::vector<std::uint8_t>{} : Body(all.back());
  }

  // Declared before m_link, which is built on it, so that it is destroyed after it.
  vexo::test::ManualTicks m_ticks;
  std::unique_ptr<vexo::test::CaptureLink> m_link;
  std::unique_ptr<RemoteRoot> m_root;
};

// The table compares whole bodies, so a field of the wrong width or order fails as surely as a
// wrong type. Numbers go low byte first: 0x01020304 travels as 4, 3, 2, 1 and 0x105 as 5, 1, 0, 0.
TEST_F(RemoteMessages, EachCommandIsOneMessageOfItsType) {
  using B = std::vector<std::uint8_t>;
  // In MngOutput and SendMsg these bytes follow one byte with their count, here 3.
  const std::uint8_t data[] = {0xA1, 0xB2, 0xC3};
  struct Case {
    const char* name;
    // The root is a parameter because Fresh replaces it for each case; a root captured when the
    // table was built would be gone by then.
    std::function<bool(CRoot&)> call;
    B want;
  };
  const Case cases[] = {
      {"SubscripDial mode 0 subscribes",
       [](CRoot& r) { return r.SubscripDial(0x01020304, 0); },
       {10, 4, 3, 2, 1, 1}},
      {"SubscripDial mode 5 does not",
       [](CRoot& r) { return r.SubscripDial(0x01020304, 5); },
       {10, 4, 3, 2, 1, 0}},
      {"OpenScanState",
       [](CRoot& r) {
         // Nothing is checked about a result of this call; the lambda returns true to satisfy the
         // default want of Queued.
         r.OpenScanState(7);
         return true;
       },
       {13, 7, 0, 0, 0}},
      {"MngOutput",
       [&](CRoot& r) { return r.MngOutput(7, 2, data); },
       {19, 7, 0, 0, 0, 2, 3, 0xA1, 0xB2, 0xC3}},
      {"GradOff", [](CRoot& r) { return r.GradOff(7); }, {20, 7, 0, 0, 0}},
      {"TestGGS", [](CRoot& r) { return r.TestGGS(7); }, {21, 7, 0, 0, 0}},
      {"Suspend", [](CRoot& r) { return r.Suspend(7); }, {22, 7, 0, 0, 0}},
      {"RefreshLU", [](CRoot& r) { return r.RefreshLU(7); }, {59, 7, 0, 0, 0}},
      {"CloseLog", [](CRoot& r) { return r.CloseLog(); }, {26}},
      {"CloseStatDriv", [](CRoot& r) { return r.CloseStatDriv(); }, {37}},
      {"CloseCheckPoint", [](CRoot& r) { return r.CloseCheckPoint(); }, {43}},
      {"SendMsg",
       [&](CRoot& r) { return r.SendMsg(0x105, 9, data); },
       {44, 5, 1, 0, 0, 9, 3, 0xA1, 0xB2, 0xC3}},
      {"SubscripMsg on", [](CRoot& r) { return r.SubscripMsg(5, true); }, {45, 5, 0, 0, 0, 1}},
      {"SubscripMsg off", [](CRoot& r) { return r.SubscripMsg(5, false); }, {45, 5, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fourteen cases together would pass the limit of seven unacknowledged frames, so each
    // gets its own sender.
    Fresh();
    EXPECT_EQ(Queued([&] { return c.call(*m_root); }), c.want);
    EXPECT_EQ(m_link->Bad(), 0);
  }
}

// The count of the data has one byte in these messages, so 255 is the most it can state and 256
// bytes cannot be announced.
TEST_F(RemoteMessages, DataThatDoesNotFitIsRefusedAndNothingIsSent) {
  const std::vector<std::uint8_t> big(256, 1);
  EXPECT_FALSE(m_root->SendMsg(5, 1, big));
  EXPECT_FALSE(m_root->MngOutput(5, 1, big));
  // Only the next command's message leaves.
  EXPECT_EQ(Queued([&] { return m_root->GradOff(3); }), (std::vector<std::uint8_t>{20, 3, 0, 0, 0}));
  // Queued shows just the last message; a total of one proves that neither refused call left
  // anything in the queue.
  EXPECT_EQ(SentMessages(*m_link).size(), 1u);
}

// Sends a record through Event and decodes the bytes with ParseEvent, so the check is on which
// field of the record lands in which field of the message.
TEST_F(RemoteMessages, TheOperatorsEventCarriesItsFieldsInTheLinksOrder) {
  CJourRecord r;
  r.IdLift = 42;
  r.Time = vexo::OleDate(45000.5);
  // The numeric fields from here to Origin all differ, so two fields swapped in the message would
  // be noticed.
  r.AuxByte = 1;
  r.AuxNumber = 0x0202;
  r.Flags = 0x03030303;
  r.Status = 4;
  r.Class = 5;
  r.Origin = 6;  // the console's own events go with origin 0
  r.Text = L"Оператор принял вызов";
  r.FaultBits.Parse(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
  const auto body = Queued([&] { return m_root->Event(r); });
  ASSERT_FALSE(body.empty());
  CDispMsg m;
  // Queued gave the body without its two leading bytes. They are put back as zeros so that
  // CopyFrom gets a whole message.
  std::vector<std::uint8_t> block = {0, 0};
  block.insert(block.end(), body.begin(), body.end());
  // The first byte holds the length of the whole message, itself and the second byte included: a
  // body of 5 bytes would give 7.
  block[0] = static_cast<std::uint8_t>(block.size());
  ASSERT_TRUE(m.CopyFrom(block));
  CDispMsg::Event e;
  ASSERT_TRUE(m.ParseEvent(e));
  EXPECT_EQ(e.id, 0u);
  EXPECT_EQ(e.key, 0u);
  EXPECT_EQ(e.lift, 42u);
  EXPECT_EQ(e.time, vexo::OleDate(45000.5));
  EXPECT_EQ(e.n1, 0x03030303u);  // flags
  EXPECT_EQ(e.b1, 0);
  EXPECT_EQ(e.b2, 5);  // class
  EXPECT_EQ(e.b3, 4);  // status
  EXPECT_EQ(e.b4, 1);  // aux byte
  EXPECT_EQ(e.w1, 0x0202);
  EXPECT_EQ(e.faults, r.FaultBits);
  EXPECT_EQ(e.text, r.Text);

  // An administrator's console sends no events.
  m_root->m_serverState.SetModeWord(vexo::kModeAdministrator);
  // Event reports success although nothing leaves, so a caller cannot tell from the result that
  // the event was dropped.
  EXPECT_TRUE(m_root->Event(r));
  // CloseLog serves as a marker: had the event been queued, it would have gone out ahead of this
  // message.
  EXPECT_EQ(Queued([&] { return m_root->CloseLog(); }), std::vector<std::uint8_t>{26});
  // The two are the first event and the CloseLog marker.
  EXPECT_EQ(SentMessages(*m_link).size(), 2u);
}

TEST_F(RemoteMessages, TheVoiceLinkIsTheConsolesOwn) {
  // OnGGS returns false even though it has just stored the point and a new GUID, so its result
  // does not tell whether the voice link is on.
  EXPECT_FALSE(m_root->OnGGS(42, 1));
  EXPECT_EQ(m_root->m_voicePoint, 1u);
  EXPECT_NE(m_root->m_voiceGuid, m_root->m_nullGuid);
  const GuidBytes first = m_root->m_voiceGuid;
  EXPECT_FALSE(m_root->OnGGS(42, 253));
  EXPECT_NE(m_root->m_voiceGuid, first);  // a new link for every switch-on
  EXPECT_FALSE(m_root->OffGGS(42));
  // Switching off puts the null GUID back, which is how the root marks that there is no voice
  // link.
  EXPECT_EQ(m_root->m_voiceGuid, m_root->m_nullGuid);
  EXPECT_TRUE(m_link->Sent().empty());
}

TEST_F(RemoteMessages, AnEventLogIndexOutsideTheSelectionAsksNothing) {
  // Stands in for an opened selection of three records, which makes 1 to 3 the valid numbers; 0
  // and 4 are the nearest ones outside.
  m_root->m_selectionCount = 3;
  CJourRecord r;
  EXPECT_FALSE(m_root->EventLog(0, r));
  EXPECT_EQ(r.Number, 0u);
  EXPECT_FALSE(m_root->EventLog(4, r));
  // The record carries the number asked for even when the request is refused.
  EXPECT_EQ(r.Number, 4u);
  EXPECT_EQ(Queued([&] { return m_root->CloseLog(); }), std::vector<std::uint8_t>{26});
  EXPECT_EQ(SentMessages(*m_link).size(), 1u);
}

// ---- requests against the peer

class DispPeerProcess : public vexo::test::PeerProcess {
 public:
  explicit DispPeerProcess(const std::vector<std::string>& args)
      : PeerProcess(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_DispPeer", args) {}
  // Waits up to 60 seconds for a line. Without one it gives an empty string, on which the callers'
  // sscanf matches nothing.
  std::string ReadLine() { return NextLine(60s).value_or(""); }
};

// The console's end: a quiet sender and a receiver that knows only it.
using PeerLink = vexo::test::ServerLink::Link;
using OneSenderReceiver = vexo::test::ServerLink::Receiver;

// The receiver is declared before the link that is built on it. Each test calls Open itself,
// because the options of the peer differ from test to test.
class RemotePeer : public RemoteFixture {
 protected:
  // Starts the peer, learns its port and builds the console's end towards it. The extra options
  // are placed after the common ones.
  void Open(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--key",  vexo::test::kTestKeyHex,      "--serve", "--timeout", "60",
                                     "--user", "Команда,Оператор,доп,пароль"};
    args.insert(args.end(), extra.begin(), extra.end());
    m_peer = std::make_unique<DispPeerProcess>(args);
    ASSERT_TRUE(m_peer->Started());
    unsigned port = 0;
    // The peer announces its port in its first line, so this line has to be read before the link
    // can be made.
    ASSERT_EQ(std::sscanf(m_peer->ReadLine().c_str(), "PORT %u", &port), 1);
    m_receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    m_receiver.Start();
    m_link = std::make_unique<PeerLink>(static_cast<std::uint16_t>(port), m_receiver);
    // The receiver is told its sender before the link starts, so that the first answer already
    // finds it.
    m_receiver.m_sender = m_link.get();
    m_link->Start();
    m_root = MakeRemoteRoot(*m_link);
    // The same team as the first part of the --user option; ChangeUser is not passed a team in the
    // tests.
    m_root->m_team = L"Команда";
  }
  // Ends the peer and gives the number of requests it answered.
  int Answered() {
    // Closing its input makes the peer print its totals, so this comes after the last request of a
    // test.
    m_peer->CloseStdin();
    // Starting from -1 keeps a missing or malformed line from passing as zero answered requests.
    int received = 0, dup = 0, unordered = 0, answered = -1;
    std::sscanf(m_peer->ReadLine().c_str(), "STATS received=%d dup=%d unordered=%d answered=%d", &received,
                &dup, &unordered, &answered);
    return answered;
  }
  // The root goes before the link it points at, and the receiver forgets the link before the link
  // is destroyed. m_link is still null if Open stopped early.
  void TearDown() override {
    m_root.reset();
    if (m_link) m_link->Stop();
    m_receiver.m_sender = nullptr;
    m_receiver.Stop();
    m_link.reset();
  }

  std::unique_ptr<DispPeerProcess> m_peer;
  OneSenderReceiver m_receiver;
  std::unique_ptr<PeerLink> m_link;
  std::unique_ptr<RemoteRoot> m_root;
};

TEST_F(RemotePeer, TheRequestsBringThePeersAnswers) {
  Open();
  std::uint32_t status = 0;
  EXPECT_TRUE(m_root->GetStatusGroup(5, status));
  EXPECT_EQ(status, 50u);

  // The 9s here and below are values the peer does not answer with, so a 0 afterwards shows that
  // the call wrote the variable.
  std::uint32_t v1 = 9, v2 = 9;
  std::wstring text;
  // False here means that no further state follows, not that the request failed: the text of this
  // state has arrived.
  EXPECT_FALSE(m_root->NextState(3, v1, text, v2));  // the peer's state is the last one
  EXPECT_EQ(text, L"state 3");
  EXPECT_EQ(v1, 0u);

  vexo::OleDate d1, d2;
  EXPECT_TRUE(m_root->StateCar(4, text, d1, d2));
  EXPECT_EQ(text, L"car 4");
  EXPECT_TRUE(d1.IsNull());

  vexo::OleDate date;
  double value = 0;
  EXPECT_TRUE(m_root->ParamStatist(7, date, value));
  EXPECT_EQ(value, 2.5);

  std::uint32_t count = 0;
  const vexo::OleDate from(45000.0), to(45001.0);
  // Three readings a day from the day before the period, lift 9's counters growing by 7 starts.
  EXPECT_TRUE(m_root->StateOpenStatist(count, 9, from, to));
  // Two days of three readings each: day 44999 before the period and day 45000 in it.
  EXPECT_EQ(count, 6u);
  std::int32_t lift = 9;
  std::array<std::uint32_t, 4> values{};
  std::uint32_t driven = 9;
  EXPECT_TRUE(m_root->GetStatDriv(2, lift, driven, date, values));
  EXPECT_EQ(driven, 0u);
  EXPECT_EQ(lift, 9);
  // The second reading lies a third of a day after the first. The tolerance of 1e-6 day is about
  // 0.09 seconds.
  EXPECT_NEAR(date.Value(), 44999 + 1.0 / 9 + 1.0 / 3, 1e-6);
  // The first value is the starts: the second reading at 7 a reading gives 14.
  EXPECT_EQ(values, (std::array<std::uint32_t, 4>{14, 658, 28, 126}));

  EXPECT_TRUE(m_root->StateOpenErr(count, 9, from, to));
  EXPECT_EQ(count, 13u);
  // Opening a selection also stores its size in the root, in the field against which EventLog
  // checks its numbers.
  EXPECT_EQ(m_root->m_selectionCount, 13);
  std::uint32_t n1 = 0, n2 = 0;
  std::array<std::uint8_t, CRoot::kCheckPointBytes> bytes{};
  EXPECT_TRUE(m_root->GetCheckPoint(1, lift, n1, n2, date, count, bytes));
  // The count tells how many bytes of the fixed-size buffer are filled; the last of the three is
  // checked next.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(bytes[2], 3);

  std::uint32_t result = 9;
  EXPECT_TRUE(m_root->ChangeUser(L"Оператор", L"доп", L"пароль", result));
  EXPECT_EQ(result, 0u);  // accepted
  // The call returns true for a refusal too: the return value says that an answer came, and the
  // verdict is in result.
  EXPECT_TRUE(m_root->ChangeUser(L"Оператор", L"доп", L"другой", result));
  EXPECT_EQ(result, 1u);  // refused: user not found
  EXPECT_TRUE(m_shell.errors.empty());
  // One request for each of the ten calls, the refused change of user included.
  EXPECT_EQ(Answered(), 10);
}

TEST_F(RemotePeer, TheEventLogFetchesEachRecordOnceAndOnlyInsideTheSelection) {
  Open();
  std::uint32_t count = 0;
  ASSERT_TRUE(m_root->StateOpenLog(count, CDispMsg::OpenJour{}));
  EXPECT_EQ(count, 10u);
  CJourRecord r;
  // With ten records the valid numbers are 1 to 10. These two calls just outside add nothing to
  // the total checked at the end.
  EXPECT_FALSE(m_root->EventLog(0, r));
  EXPECT_FALSE(m_root->EventLog(11, r));
  ASSERT_TRUE(m_root->EventLog(3, r));
  EXPECT_EQ(r.Text, L"event 3");
  EXPECT_EQ(r.Number, 3u);
  ASSERT_TRUE(m_root->EventLog(3, r));  // from the cache
  EXPECT_EQ(r.Text, L"event 3");
  EXPECT_EQ(m_root->m_events.size(), 1u);
  EXPECT_EQ(Answered(), 2);  // the opening and one record
}

// The server's journal as peer_ParkSim writes it: one "raw <hex>" line of message 7 a record.
std::string JournalLine(const CDispMsg::Event& e) {
  // Builds the line from a real message, leaving out its two leading bytes as Body does, so that
  // the hex starts with the type.
  CDispMsg m;
  EXPECT_TRUE(m.MakeEventRecord(e));
  const auto bytes = m.Bytes();
  std::string line = "raw ";
  // Two hex digits and the terminating zero; a byte never needs more.
  char hex[3];
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    line += hex;
  }
  return line;
}

// Writes a small journal, starts the peer on it and runs one selection per row. The expected texts
// stand in file order, which is also the order of their times.
TEST_F(RemotePeer, AJournalFileIsSelectedByPeriodLiftAndMasksAndReadByNumber) {
  vexo::test::TempDir temp;
  const vexo::OleDate day1 = vexo::OleDate::FromParts(2026, 3, 9),
                      day2 = vexo::OleDate::FromParts(2026, 3, 10);
  struct Rec {
    std::uint32_t lift;
    vexo::OleDate time;
    std::uint32_t flags;
    std::uint8_t status;
    const wchar_t* text;
  } recs[] = {
      {2, vexo::OleDate(day1.Value() + 0.5), 0x02, 0x91, L"Разрыв цепи"},       // set
      {2, vexo::OleDate(day1.Value() + 0.6), 0x06, 0x80, L"Ключ; вставлен"},    // set with the key
      {3, vexo::OleDate(day1.Value() + 0.7), 0x00, 0x91, L"Цепь в норме"},      // reset
      {0, vexo::OleDate(day1.Value() + 0.8), 0x01, 0x05, L"=Вход оператора"},   // operator
      {2, vexo::OleDate(day2.Value() + 0.1), 0x02, 0x94, L"Вызов диспетчера"},  // the next day
  };
  {
    // The inner block closes the stream, so the file is complete before the peer is started on it.
    std::ofstream out(temp / "journal");
    // The peer has to pass over this line: none of the selections below counts it.
    out << "a line that is no record\n";
    std::uint64_t key = 100;
    for (const auto& r : recs) {
      CDispMsg::Event e;
      // The keys run from 101 to 105 in file order.
      e.key = ++key;
      e.lift = r.lift;
      e.time = r.time;
      e.n1 = r.flags;
      e.b2 = r.status == 0x94 ? 11 : 1;
      e.b3 = r.status;
      e.text = r.text;
      out << JournalLine(e) << "\n";
    }
  }
  Open({"--journal", (temp / "journal").string()});
  struct Row {
    const char* name;
    // Lift 0 means any lift. A record matches when its flags under the mask equal the values: mask
    // 6 with values 6 takes flags 0x06 but not 0x02, and mask 2 with values 0 takes 0x00 and 0x01.
    // The top bit is not compared with the flags: no record has it set, yet the row that asks for
    // it still finds three.
    std::uint32_t lift, mask, values;
    // -1 means any code; otherwise it is compared with the status of the record, so 0x91 finds
    // two.
    int code;
    // Left empty, the text is not looked at. The search minds the case: the lower-case part is
    // found in the first record but not in the one that begins with a capital.
    std::optional<std::wstring> text;
    bool nextDay;
    std::vector<std::wstring> texts;
  } rows[] = {
      {"the day, all",
       0,
       0,
       0,
       -1,
       {},
       false,
       {L"Разрыв цепи", L"Ключ; вставлен", L"Цепь в норме", L"=Вход оператора"}},
      {"two days",
       0,
       0,
       0,
       -1,
       {},
       true,
       {L"Разрыв цепи", L"Ключ; вставлен", L"Цепь в норме", L"=Вход оператора", L"Вызов диспетчера"}},
      {"lift 2", 2, 0, 0, -1, {}, false, {L"Разрыв цепи", L"Ключ; вставлен"}},
      {"operator", 0, 1, 1, -1, {}, false, {L"=Вход оператора"}},
      {"lift records, all operators",
       0,
       0x80000001u,
       0x80000000u,
       -1,
       {},
       false,
       {L"Разрыв цепи", L"Ключ; вставлен", L"Цепь в норме"}},
      {"set with the key", 0, 6, 6, -1, {}, false, {L"Ключ; вставлен"}},
      {"reset", 0, 2, 0, -1, {}, false, {L"Цепь в норме", L"=Вход оператора"}},
      {"message code", 0, 0, 0, 0x91, {}, false, {L"Разрыв цепи", L"Цепь в норме"}},
      {"substring", 0, 0, 0, -1, L"цеп", false, {L"Разрыв цепи"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CDispMsg::OpenJour q;
    q.from = day1;
    // 86399 of the 86400 seconds of a day reach 23:59:59. A one-day period therefore leaves out
    // the last record, at 0.1 of the next day.
    q.to = vexo::OleDate((row.nextDay ? day2 : day1).Value() + 86'399.0 / 86'400.0);
    q.n1 = row.lift;
    q.n2 = row.mask;
    q.n3 = row.values;
    q.b1 = row.code;
    q.text3 = row.text;
    std::uint32_t count = 0;
    ASSERT_TRUE(m_root->StateOpenLog(count, q));
    std::vector<std::wstring> texts;
    // Records are numbered from 1 within the selection, whatever their place in the file.
    for (std::uint32_t n = 1; n <= count; ++n) {
      CJourRecord r;
      EXPECT_TRUE(m_root->EventLog(n, r)) << n;
      texts.push_back(r.Text);
    }
    EXPECT_EQ(texts, row.texts);
    // The next row reads from number 1 again and must get its own records, not those cached for
    // this row.
    EXPECT_TRUE(m_root->CloseLog());
  }
  // A period whose start lies after its end finds nothing.
  CDispMsg::OpenJour reversed;
  reversed.from = day2;
  reversed.to = vexo::OleDate(day1.Value() + 86'399.0 / 86'400.0);
  std::uint32_t count = 9;
  // The opening succeeds with no records; the 9 set before shows that the count was written.
  ASSERT_TRUE(m_root->StateOpenLog(count, reversed));
  EXPECT_EQ(count, 0u);
}

TEST_F(RemotePeer, AProfileGoesByRequestWithoutADataPortAndSaysHowItEnded) {
  Open();
  int transfers = 0;
  CRoot::ServerLink link;
  // The comma expression counts the call and then reports the transfer as successful.
  link.sendData = [&](std::uint32_t, const std::wstring&) { return ++transfers, true; };
  m_root->SetServerLink(link);
  // Port 0 means there is no data port, so the profile has to travel in the request.
  m_root->m_dataPort = 0;
  // The peer accepts a profile with its length in characters: 0 for an empty one, which is success.
  struct Case {
    const char* name;
    const wchar_t* profile;
    const wchar_t* last;
    bool red;
    int seconds;
  };
  // The second profile has 9 characters, so the peer answers 9, which is not 0 and therefore
  // counts as a refusal.
  const Case cases[] = {{"accepted", L"", L"Завершена передача информации", false, 2},
                        {"refused", L"<Profil/>", L"Ошибка при передаче информации", true, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_shell.infos.clear();
    m_shell.lines.clear();
    // The result is true for the refused profile as well; the outcome shows only in the second
    // window.
    EXPECT_TRUE(m_root->SaveProfile(L"3", c.profile));
    ASSERT_EQ(m_shell.infos.size(), 2u);
    EXPECT_EQ(m_shell.infos[0].text,
              L"Запущена передача информации о профиле на сервер, дождитесь сообщения о завершении передачи");
    EXPECT_EQ(m_shell.infos[0].seconds, 2);
    EXPECT_EQ(m_shell.infos[1].text, c.last);
    EXPECT_EQ(m_shell.infos[1].red, c.red);
    EXPECT_EQ(m_shell.infos[1].seconds, c.seconds);
    EXPECT_EQ(m_shell.lines.size(), 2u);
  }
  EXPECT_EQ(transfers, 0);

  // With a data port the transfer goes first, and the request is not needed.
  m_root->m_dataPort = 5000;
  // The same profile that the peer refused by request now ends well, because sendData has reported
  // success.
  EXPECT_TRUE(m_root->SaveProfile(L"3", L"<Profil/>"));
  EXPECT_EQ(transfers, 1);
  EXPECT_EQ(m_shell.infos.back().text, L"Завершена передача информации");
  // The two cases of the table; the save through the data port asked the peer nothing.
  EXPECT_EQ(Answered(), 2);
}

TEST_F(RemotePeer, ARequestWithoutAnswerIsLoggedAndReportsFalse) {
  Open({"--silent"});
  auto pump = std::make_shared<vexo::test::DrivenPump>();
  // With this pump the wait for an answer ends when the test advances the time, not after real
  // seconds.
  m_link->SetPump(pump);
  // The request blocks until it is answered or times out, so it runs on its own thread while this
  // one moves the time.
  auto pending = std::async(std::launch::async, [&] {
    std::uint32_t status = 9;
    const bool ok = m_root->GetStatusGroup(5, status);
    return std::make_pair(ok, status);
  });
  // Time may be advanced only once the request is waiting; an earlier step would not count towards
  // its timeout.
  ASSERT_TRUE(pump->WaitWaits(1));
  pump->Advance(std::chrono::milliseconds(CSendDisp::kReplyMs));
  const auto [ok, status] = pending.get();
  EXPECT_FALSE(ok);
  // The status is cleared from its 9 even though no answer came.
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_EQ(m_shell.errors[0].text, L"Not receive GroupErr");
  EXPECT_FALSE(m_shell.errors[0].show);
}

}  // namespace
