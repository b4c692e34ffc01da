// The relay's client side without a link: the messages it queues are captured, the server's
// messages are handed to its receive handler, and the asking thread waits on a driven pump.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "common/link/testsupport/DispLinkSupport.h"
#include "platform/text/Format.h"
#include "reports/data/RemoteSql.h"
#include "reports/data/testsupport/RecordingApp.h"

using namespace std::chrono_literals;
using reports_test::RecordingApp;

namespace {

std::string HexOf(std::span<const std::uint8_t> b) {
  std::string out;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (auto x : b) out += {kDigits[x >> 4], kDigits[x & 0xF]};
  return out;
}

CDispMsg Msg(std::uint8_t type, std::vector<std::uint8_t> fields) {
  CDispMsg m;
  m.Begin(type);
  m.PutBytes(fields);
  return m;
}

// 'L' (or 'N' with part in place of status and no parts byte) with its data.
CDispMsg Answer(std::uint8_t conn, std::uint8_t status, std::uint8_t parts, std::vector<std::uint8_t> data) {
  CDispMsg m = Msg(CRemoteSql::kTypeAnswer, {conn, status, parts});
  m.PutU16(static_cast<std::uint16_t>(data.size()));
  m.PutBytes(data);
  return m;
}
CDispMsg Part(std::uint8_t conn, std::uint8_t part, std::vector<std::uint8_t> data) {
  CDispMsg m = Msg(CRemoteSql::kTypeAnswerPart, {conn, part});
  m.PutU16(static_cast<std::uint16_t>(data.size()));
  m.PutBytes(data);
  return m;
}

class Sink : public vexo::IMessageSink {
 public:
  // The text of a relay message arrives as a heap pointer that the receiver owns, so the
  // unique_ptr frees it after the copy. For other messages only the number is kept. The lock is
  // needed because the asking thread posts here while the test runs on its own.
  void Post(std::uint32_t message, std::uintptr_t, std::intptr_t l) override {
    std::lock_guard lock(m_mutex);
    if (message == kMsgRelayInfo) {
      std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(l));
      texts.push_back(*text);
    } else {
      posted.push_back(message);
    }
  }
  std::mutex m_mutex;
  std::vector<std::wstring> texts;
  std::vector<std::uint32_t> posted;
};

struct Rig {
  Rig() {
    CRemoteSql::Env env;
    // Called from the asking thread and, when a message makes the relay reply, from the thread
    // that feeds it; hence the lock around puts.
    env.put = [this](const CDispMsg& m) {
      std::lock_guard lock(mutex);
      puts.push_back(HexOf(m.Bytes()));
      cv.notify_all();
    };
    env.pump = pump;
    env.info = &info;
    env.main = &main;
    relay = std::make_unique<CRemoteSql>(env);
  }
  // As many messages a frame as fit.
  void Feed(std::vector<CDispMsg> messages) {
    CPackDisp f;
    for (const auto& m : messages) {
      // AddMes refuses a message that no longer fits. The full frame is then handled and the
      // message opens a new one, where it has to fit.
      if (f.AddMes(m)) continue;
      relay->Handling(f);
      f = CPackDisp{};
      ASSERT_TRUE(f.AddMes(m));
    }
    relay->Handling(f);
  }
  // Waits (bounded) until n messages were queued; then takes them.
  std::vector<std::string> Take(std::size_t n) {
    std::unique_lock lock(mutex);
    // A timeout is not reported here: Take returns what there is, and the caller's comparison
    // fails. Take(0) does not wait and shows whether anything unexpected was queued.
    cv.wait_for(lock, 10s, [&] { return puts.size() >= n; });
    auto out = std::move(puts);
    puts.clear();
    return out;
  }
  RecordingApp app{true};
  std::shared_ptr<vexo::test::DrivenPump> pump = std::make_shared<vexo::test::DrivenPump>();
  Sink info, main;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> puts;
  // Declared last and so destroyed first, while the pump, the sinks and the mutex that it uses
  // still exist.
  std::unique_ptr<CRemoteSql> relay;
};

std::vector<std::uint8_t> Body(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  // The values wrap at 256 and repeat only after 256 bytes, so a part cut one byte off has
  // different contents.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7);
  return b;
}

// The message as hex: type, fields, then the data's length and bytes.
std::string Expect(std::uint8_t type, std::vector<std::uint8_t> fields, std::span<const std::uint8_t> data) {
  CDispMsg m = Msg(type, std::move(fields));
  m.PutU16(static_cast<std::uint16_t>(data.size()));
  m.PutBytes(data);
  return HexOf(m.Bytes());
}

// A statement of a number, a date and a text.
class ThreeColumns : public SDBOper {
 public:
  // The statement needs no connection, as the relay carries it.
  ThreeColumns() : SDBOper(L"T", nullptr) {
    a.InitLong(L"", L"a");
    d.InitDate(L"", L"d");
    s.Init(L"", L"s", SDBColumn::kVarChar, 4, 0);
  }
  SDBColumn* Column(int i) override { return i == 0 ? &a : i == 1 ? &d : i == 2 ? &s : nullptr; }
  SDBColumn a, d, s;
};

}  // namespace

TEST(RemoteSql, ABodyGoesInPartsThatTheServerAsksFor) {
  struct Case {
    const char* name;
    std::size_t size;
    std::uint8_t parts;
    std::vector<std::size_t> kParts;  // the data lengths of the kept parts 2, 3, ...
  };
  // The first message holds up to 481 bytes of the body and each later part up to 482, as its
  // header is one byte shorter. So 1000 is 481 + 482 + 37.
  const Case cases[] = {
      {"481 bytes: one message", 481, 1, {}},
      {"482 bytes: a second part of 1", 482, 2, {1}},
      {"963 bytes: a second part of 482", 963, 2, {482}},
      {"1000 bytes: parts of 482 and 37", 1000, 3, {482, 37}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const auto body = Body(c.size);
    // InitSel blocks until the answer comes, so it runs on a thread of its own. The future is
    // declared after the rig and is therefore destroyed first, which waits for that thread while
    // the relay still exists.
    auto asked = std::async(std::launch::async, [&] { return rig.relay->InitSel(0, body); });
    const auto first = rig.Take(1);
    const std::size_t firstBytes = c.parts == 1 ? c.size : 481;
    EXPECT_EQ(first, std::vector<std::string>{Expect(73, {0, 2, c.parts}, std::span(body).first(firstBytes))});
    std::vector<std::string> kept;
    std::size_t from = 481;
    for (std::size_t k = 0; k < c.kParts.size(); ++k) {
      // Part numbers start at 1 with the first message, so the first kept part is number 2.
      kept.push_back(Expect(75, {0, static_cast<std::uint8_t>(k + 2)}, std::span(body).subspan(from, c.kParts[k])));
      from += c.kParts[k];
    }
    // 'J' 0 asks for every kept part, a number only for that one, an unknown number for none.
    ASSERT_TRUE(rig.pump->WaitBlocked());
    rig.Feed({Msg(74, {0, 0})});
    EXPECT_EQ(rig.Take(kept.size()), kept);
    if (kept.size() == 2) {
      // Part 3 is the second kept one, kept[1]; the 9 must add nothing to the queue.
      rig.Feed({Msg(74, {0, 3}), Msg(74, {0, 9})});
      EXPECT_EQ(rig.Take(1), std::vector<std::string>{kept[1]});
    }
    rig.Feed({Answer(0, 1, 1, {})});
    EXPECT_TRUE(asked.get());
    EXPECT_TRUE(rig.Take(0).empty());
  }
}

TEST(RemoteSql, AnAnswerInPartsCompletesOnceAllAreIn) {
  struct Case {
    const char* name;
    std::vector<int> order;  // of the parts after the first
    std::vector<std::string> asked;  // requests for missing parts
  };
  // When part 3 comes before part 2, the gap shows at once and the relay sends an 'N' for part 2.
  // In order, nothing is asked.
  const Case cases[] = {
      {"in order", {2, 3}, {}},
      {"the last first asks for the one missing", {3, 2}, {"07004E00020000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ThreeColumns row;
    auto fetched = std::async(std::launch::async, [&] { return rig.relay->FetchRow(0, row); });
    // Bytes in order: the total length 8 (low byte first), type 0x49, connection 0, 3, one part,
    // and a data length of 0.
    EXPECT_EQ(rig.Take(1), std::vector<std::string>{"0800490003010000"});
    // Three parts of the row: a's length and bytes, d's length, then d's and s's bytes.
    std::vector<std::uint8_t> data = {4, 0, 0x2A, 0, 0, 0, 16, 0};
    // Little-endian 16-bit fields for year, month, day, hour, minute and second, then a 4-byte
    // fraction: 16 bytes, as the length at the end of the first part says. The hour is the fourth
    // field, 10.
    const std::vector<std::uint8_t> date = {0xE8, 0x07, 3, 0, 9, 0, 10, 0, 11, 0, 12, 0, 0, 0, 0, 0};
    // The length counts bytes, not characters: 2 for the single UTF-16 unit.
    const std::vector<std::uint8_t> text = {2, 0, 'x', 0};
    ASSERT_TRUE(rig.pump->WaitBlocked());
    rig.Feed({Answer(0, 1, 3, data)});
    // An 'M' (0x4D) for connection 0 with part 0, which asks for all the remaining parts.
    EXPECT_EQ(rig.Take(1), std::vector<std::string>{"05004D0000"});
    const std::map<int, std::vector<std::uint8_t>> parts = {{2, date}, {3, text}};
    rig.Feed({Part(0, static_cast<std::uint8_t>(c.order[0]), parts.at(c.order[0]))});
    ASSERT_TRUE(rig.pump->WaitBlocked());  // one part is still missing
    rig.Feed({Part(0, static_cast<std::uint8_t>(c.order[1]), parts.at(c.order[1]))});
    ASSERT_TRUE(fetched.get());
    EXPECT_EQ(rig.Take(c.asked.size()), c.asked);
    EXPECT_EQ(row.a.GetLong(), 42);
    EXPECT_EQ(row.d.GetDate().ToParts()->hour, 10);
    EXPECT_EQ(row.s.GetText(), L"x");
  }
}

TEST(RemoteSql, SixteenSecondsWithoutProgressFail) {
  Rig rig;
  const auto body = Body(10);
  auto asked = std::async(std::launch::async, [&] { return rig.relay->InitSel(1, body); });
  rig.Take(1);
  ASSERT_TRUE(rig.pump->WaitBlocked());
  rig.pump->Advance(15s);
  rig.Feed({Msg(79, {1})});  // 'O' starts the period again
  // The asking thread must have begun its second wait before the clock moves, or the next 15
  // seconds would count against the old period.
  ASSERT_TRUE(rig.pump->WaitWaits(2));
  rig.pump->Advance(15s);
  ASSERT_TRUE(rig.pump->WaitBlocked());
  rig.Feed({Answer(0, 1, 1, {})});  // for connection 0, which does not wait
  ASSERT_TRUE(rig.pump->WaitBlocked());
  // Now 16 seconds have passed since the 'O'. The answer for connection 0 did not start the period
  // again, so the wait ends in failure.
  rig.pump->Advance(1s);
  EXPECT_FALSE(asked.get());
  EXPECT_EQ(rig.info.texts, std::vector<std::wstring>{L"CSendRemoteDisp::InitSel"});
  // The log line carries the body's ten bytes in hex, the multiples of 7 from 0 to 63 (3F).
  EXPECT_EQ(rig.app.Lines(), std::vector<std::wstring>{L"CSendRemoteDisp::InitSel 00 07 0E 15 1C 23 2A 31 38 3F"});
  // A connection other than 0 or 1 sends nothing.
  EXPECT_FALSE(rig.relay->ExecuteSQL(2, 1, L"OpenSQLConn"));
  EXPECT_EQ(rig.info.texts.back(), L"Bad NumConnect");
}

TEST(RemoteSql, RowsAndRefusals) {
  const std::wstring sql = L"select a,d,s from T";
  struct Case {
    const char* name;
    std::vector<CDispMsg> answer;
    bool fetched;
    std::wstring logged;  // empty: nothing
  };
  std::vector<std::uint8_t> big(482, 0);
  // Nine parts of 482 bytes make 4338, past the limit of 4096; eight would make 3856 and still
  // fit.
  std::vector<CDispMsg> tooBig = {Answer(0, 1, 9, big)};
  for (std::uint8_t k = 2; k <= 9; ++k) tooBig.push_back(Part(0, k, big));
  const std::vector<std::uint8_t> refusal = {'n', 0, 'o', 0};
  // Each value is a 16-bit length and its bytes. In the first case a is 7, d has length 0 and s is
  // not mentioned. In the second, d claims 9 bytes where one is left. The third lists four empty
  // values for three columns.
  const Case cases[] = {
      {"two values for three columns", {Answer(0, 1, 1, {4, 0, 7, 0, 0, 0, 0, 0})}, true, L""},
      {"a value past the end", {Answer(0, 1, 1, {4, 0, 7, 0, 0, 0, 9, 0, 1})}, false,
       L"SDBOper::AcceptRemoteSel - bad arguments: " + sql},
      {"more values than columns", {Answer(0, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0})}, false,
       L"SDBOper::AcceptRemoteSel - bad arguments: " + sql},
      {"no bytes: no further row", {Answer(0, 1, 1, {})}, false, L""},
      {"an answer past 4096 bytes", tooBig, false, L"SDBOper::AcceptRemoteSel - the row passes 4096 bytes: " + sql},
      {"status 0 is the server's refusal", {Answer(0, 0, 1, refusal)}, false, L"CSendRemoteDisp::ExecuteSQL GetSel: no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ThreeColumns row;
    // Shows that a column the answer does not reach keeps its value.
    row.s.SetText(L"old");
    // The selection's text is what a bad row is logged with.
    auto selected = std::async(std::launch::async, [&] { return rig.relay->InitSel(0, row); });
    rig.Take(1);
    ASSERT_TRUE(rig.pump->WaitBlocked());
    rig.Feed({Answer(0, 1, 1, {})});
    ASSERT_TRUE(selected.get());
    auto fetched = std::async(std::launch::async, [&] { return rig.relay->FetchRow(0, row); });
    rig.Take(1);
    ASSERT_TRUE(rig.pump->WaitBlocked());
    rig.Feed({c.answer[0]});
    if (c.answer.size() > 1) {
      rig.Take(1);  // 'M'
      rig.Feed(std::vector<CDispMsg>(c.answer.begin() + 1, c.answer.end()));
    }
    EXPECT_EQ(fetched.get(), c.fetched);
    EXPECT_EQ(rig.app.Lines(), c.logged.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.logged});
    if (c.fetched) {
      EXPECT_EQ(row.a.GetLong(), 7);
      // A value of length 0 must not leave a usable date: null and invalid both pass.
      EXPECT_FALSE(row.d.GetDate().IsValid() && !row.d.GetDate().IsNull());
      EXPECT_EQ(row.s.GetText(), L"old");
    }
  }
}

TEST(RemoteSql, TheServersStopAndParameters) {
  Rig rig;
  // These two are global to the process, so the test sets them before it starts and clears the
  // stop flag at the end for the tests after it.
  StoppedByServer = false;
  ServerParam = 0;
  CDispMsg params = Msg(28, {});
  for (std::uint32_t v : {77u, 1u, 2u}) params.PutU32(v);
  params.PutU16(3);
  params.PutU32(4);
  CDispMsg cut = params;
  // Announces two more values but carries one. The relay must drop the whole message: ServerParam
  // stays 0 although the 77 was readable.
  cut.PutU8(2);
  cut.PutU32(5);  // one of the two listed values
  rig.Feed({cut});
  EXPECT_EQ(ServerParam.load(), 0u);
  // The same message without the list is complete, and its first value becomes ServerParam.
  rig.Feed({params});
  EXPECT_EQ(ServerParam.load(), 77u);
  rig.Feed({Msg(27, {})});
  EXPECT_TRUE(StoppedByServer.load());
  // The stop goes to the main sink, not to the one for relay texts.
  EXPECT_EQ(rig.main.posted, std::vector<std::uint32_t>{kMsgStoppedByServer});
  StoppedByServer = false;
}
