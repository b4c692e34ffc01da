// TCP data transfer against the scripted dispatch server over real UDP and TCP on 127.0.0.1: what
// arrives, what goes, and what a misbehaving server leaves behind.
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "common/link/data/DataTransfer.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "platform/text/Text.h"

namespace {

using namespace std::chrono_literals;
using vexo::test::DrivenPump;
using vexo::test::ScriptedServer;
using vexo::test::ServerLink;

// Keeps the log lines for the test to compare. The transfer runs on a std::async thread while the
// test reads from its own, so the list is touched only under the mutex and Lines hands out a copy.
class RecordingLog : public vexo::DataLog {
 public:
  // The code and the shown flag are folded into the text, so one string comparison checks all
  // three, as in "CSendData::SendData connect() code=10061 shown".
  void PutErr(const std::wstring& text, std::uint32_t code, bool show) override {
    Add(text + L" code=" + std::to_wstring(code) + (show ? L" shown" : L""));
  }
  void Put(const std::wstring& text) override { Add(text); }
  std::vector<std::wstring> Lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }

 private:
  void Add(const std::wstring& line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
  }
  std::mutex m_mutex;
  std::vector<std::wstring> m_lines;
};

// Records opening and closing as calls but not the progress reports, since how many of those come
// depends on how TCP splits the stream. The last report is joined to the closing line instead, as
// in "close at 100/200".
class RecordingDisplay : public vexo::LinkDisplay {
 public:
  void ShowWait(int, int) override {}
  void OpenLoad(const std::wstring& caption) override { Add(L"open " + caption); }
  // Overwrites the previous pair and adds nothing to Calls; CloseLoad turns the last pair into
  // text.
  void ShowLoad(std::size_t received, std::size_t total) override {
    std::lock_guard lock(m_mutex);
    m_last = std::to_wstring(received) + L"/" + std::to_wstring(total);
  }
  void CloseLoad() override { Add(L"close at " + m_last); }
  std::vector<std::wstring> Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

 private:
  void Add(const std::wstring& line) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(line);
  }
  std::mutex m_mutex;
  std::wstring m_last;
  std::vector<std::wstring> m_calls;
};

// What one test needs, built afresh for each case so that no log line or server line carries over.
// The link is declared last and so is destroyed first, while the server and the pump still exist.
struct Rig {
  ScriptedServer server;
  std::shared_ptr<DrivenPump> pump = std::make_shared<DrivenPump>();
  std::shared_ptr<RecordingDisplay> display = std::make_shared<RecordingDisplay>();
  RecordingLog log;
  std::optional<ServerLink> link;

  Rig() {
    // Without a ready server the link stays empty, which is why the tests assert rig.link before
    // they use it.
    if (server.Ready()) link.emplace(server.Port(), pump);
  }
  // Passes the log as a plain pointer into this Rig, so a transfer object has to be declared after
  // the Rig and go before it.
  vexo::DataTransferEnv Env() { return {&log, display, pump}; }
};

// The text the test expects from the server's "datafill" command: a to z over and over, so index
// 25 is z and index 26 is a again.
std::wstring Letters(std::size_t n) {
  std::wstring s(n, L'a');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<wchar_t>(L'a' + i % 26);
  return s;
}

// Each case scripts the server, runs one GetData and compares the text, the log, the display calls
// and the number of connections. A refused transfer gives an empty text, and the reason shows only
// in the log.
TEST(ReceiveData, TheServersTextOrAnEmptyOneLogged) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    std::uint8_t kind;
    std::wstring want;
    std::vector<std::wstring> logs;
    std::vector<std::wstring> display;
    std::size_t connects;
  };
  // Lengths are in bytes, two for each character here: the status text has 38 characters and
  // closes at 76, 50000 letters make 100000, and "abcdef" makes the 12 that contradicts the
  // announced 10. The display opens only once the length has been accepted, so the cases with a
  // bad length expect no display calls.
  const Case cases[] = {
      {"status text",
       {"datatext 2 <Status><Lift ID=\"1\"/></Status> жёлтый"},
       2,
       L"<Status><Lift ID=\"1\"/></Status> жёлтый",
       {},
       {L"open Загрузка состояния", L"close at 76/76"},
       1},
      {"structure text of several fragments",
       {"datafill 1 50000"},
       1,
       Letters(50000),
       {},
       {L"open Загрузка структуры", L"close at 100000/100000"},
       1},
      {"a length of 0", {"datatext 2 abc", "data-length 0"}, 2, L"", {L"DataLen=0 out of range"}, {}, 1},
      {"a length of 10,000,000",
       {"datatext 2 abc", "data-length 10000000", "data-announce 0"},
       2,
       L"",
       {L"DataLen=10000000 out of range"},
       {},
       1},
      {"another length than announced",
       {"datatext 2 abcdef", "data-announce 10"},
       2,
       L"",
       {L"DataLen=12, announced 10"},
       {},
       1},
      {"closed after 100 of 200 bytes",
       {"datafill 2 100", "data-cut 100"},
       2,
       L"",
       {L"CurLen=100 < DataLen=200"},
       {L"open Загрузка состояния", L"close at 100/200"},
       1},
      {"a nonzero result",
       {"datatext 2 abc", "data-result 3"},
       2,
       L"",
       {L"GetData TCPData Result=3 code=0"},
       {},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_TRUE(rig.link);
    for (const auto& cmd : c.commands) ASSERT_TRUE(rig.server.Do(cmd)) << cmd;
    CReceiveData receive(rig.link->link, rig.server.DataAddress(), rig.Env());
    // Runs on a second thread so that the test can limit its wait. The future is declared after
    // receive, and the destructor of a std::async future waits for the thread, so receive outlives
    // the call that uses it.
    auto text = std::async(std::launch::async, [&] { return receive.GetData(c.kind); });
    ASSERT_EQ(text.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(text.get(), c.want);
    EXPECT_EQ(rig.log.Lines(), c.logs);
    EXPECT_EQ(rig.display->Calls(), c.display);
    // The wait gives the server time to note the connections, and the exact count below then
    // catches one too many. With 0 expected there is nothing to wait for.
    if (c.connects) {
      EXPECT_TRUE(rig.server.WaitPrefix("CONNECT", c.connects));
    }
    EXPECT_EQ(rig.server.CountPrefix("CONNECT"), c.connects);
  }
}

// The 30 seconds pass on the driven pump and not on the clock, so the test is quick and can stop
// just short of the limit.
TEST(ReceiveData, ASilentServerTimesOutAfterThirtyDrivenSeconds) {
  Rig rig;
  ASSERT_TRUE(rig.link);
  ASSERT_TRUE(rig.server.Do("data-silent 1"));
  CReceiveData receive(rig.link->link, rig.server.DataAddress(), rig.Env());
  auto text = std::async(std::launch::async, [&] { return receive.GetData(2); });
  // The wait for the stream. Not counted from the waits: a loopback reply to the announcement
  // may be taken before its wait reaches the pump.
  ASSERT_TRUE(rig.pump->WaitCall("wait 30000 messages"));
  // 29 of the 30 seconds: the wait must still be open after this, and the one second that follows
  // completes the 30000 milliseconds.
  rig.pump->Advance(29s);
  ASSERT_TRUE(rig.pump->WaitBlocked());  // a wait that ended early would not block again
  rig.pump->Advance(1s);
  // These 20 seconds are real time, a limit for the other thread to finish in.
  ASSERT_EQ(text.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(text.get(), L"");
  EXPECT_EQ(rig.log.Lines(), std::vector<std::wstring>{L"CReceiveData::GetData timeout code=0"});
}

// An empty message posted to the pump ends the wait with no time advanced. The result and the log
// line are the same as for a timeout.
TEST(ReceiveData, TheQuitMessageEndsTheWaitAndTheWorkItemStillEnds) {
  Rig rig;
  ASSERT_TRUE(rig.link);
  ASSERT_TRUE(rig.server.Do("data-silent 1"));
  // Held by pointer so that the test can destroy it at a chosen point, before it reads the log; a
  // line written during destruction would then be seen too.
  auto receive = std::make_unique<CReceiveData>(rig.link->link, rig.server.DataAddress(), rig.Env());
  auto text = std::async(std::launch::async, [&] { return receive->GetData(2); });
  ASSERT_TRUE(rig.pump->WaitCall("wait 30000 messages"));
  rig.pump->Post({});
  ASSERT_EQ(text.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(text.get(), L"");
  receive.reset();  // the work item has let go of the socket by now
  EXPECT_EQ(rig.log.Lines(), std::vector<std::wstring>{L"CReceiveData::GetData timeout code=0"});
}

// The common reflected CRC-32: start with all bits set, low bit first, complement at the end. It
// has to agree with the sum the scripted server prints in its RECV line.
std::uint32_t Crc32(const std::vector<std::uint8_t>& d) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (auto b : d) {
    c ^= b;
    // 0u - (c & 1u) is all ones when the low bit is set and 0 when it is not, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Checks what the server deciphered: the kind, the id, the true length, the bytes on the wire, the
// checksum of the data and the padding after it.
TEST(SendData, FullFragmentsThenTheRestInZeroPaddedBlocks) {
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t bytes;  // on the wire after the length
    std::string tail;   // deciphered bytes past the data
  };
  // The rest after the full fragments is rounded up to blocks of 8. 32770 leaves 2 bytes, which go
  // as 8 with 6 zeros, so the tail has 12 hexadecimal digits; 20 goes as 24 with 4 zeros, so 8
  // digits. A full fragment of 32768 needs no padding.
  const Case cases[] = {
      {"one fragment", 32768, 32768, ""},
      {"a fragment and one block", 32770, 32776, "000000000000"},
      {"three blocks", 20, 24, "00000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_TRUE(rig.link);
    std::vector<std::uint8_t> data(c.length);
    // Gives 1, 8, 15 and so on, and runs through all 256 values before it repeats, so neighbouring
    // bytes differ and a swap of two changes the checksum.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    CSendData send(rig.link->link, rig.server.DataAddress(), rig.Env());
    auto sent = std::async(std::launch::async, [&] { return send.SendData(data, 3, 17); });
    ASSERT_EQ(sent.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(sent.get());
    // SendData may return before the server has taken in the whole stream, so the test waits for
    // its RECV line before comparing.
    ASSERT_TRUE(rig.server.WaitLines([](const std::string& l) { return l.rfind("RECV", 0) == 0; }, 1, 10s));
    char crc[16];
    // Eight upper-case digits with leading zeros, taken over the data alone without the padding.
    std::snprintf(crc, sizeof crc, "%08X", unsigned(Crc32(data)));
    const std::string want = "RECV kind=3 id=17 len=" + std::to_string(c.length) +
                             " bytes=" + std::to_string(c.bytes) + " crc=" + crc + " tail=" + c.tail;
    std::string got;
    for (const auto& l : rig.server.Lines())
      if (l.rfind("RECV", 0) == 0) got = l;
    EXPECT_EQ(got, want);
    EXPECT_TRUE(rig.log.Lines().empty());
  }
}

// A server that answers with a result other than 0 ends the sending before the TCP part: false is
// returned, the result is logged and no CONNECT line appears.
TEST(SendData, ANonzeroResultOpensNoConnection) {
  Rig rig;
  ASSERT_TRUE(rig.link);
  ASSERT_TRUE(rig.server.Do("data-result 2"));
  const std::vector<std::uint8_t> data(100, 1);
  CSendData send(rig.link->link, rig.server.DataAddress(), rig.Env());
  auto sent = std::async(std::launch::async, [&] { return send.SendData(data, 4, 0); });
  ASSERT_EQ(sent.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(sent.get());
  EXPECT_EQ(rig.log.Lines(), std::vector<std::wstring>{L"SendData TCPData Result=2 code=0"});
  EXPECT_EQ(rig.server.CountPrefix("CONNECT"), 0u);
}

TEST(SendData, ANonListeningDataPortIsLoggedAndShown) {
  Rig rig;
  ASSERT_TRUE(rig.link);
  vexo::TcpListener closed;  // a port that was free a moment ago and listens no more
  ASSERT_FALSE(closed.Listen(vexo::SockAddrV4::Loopback()).Failed());
  // Taken while the listener is still open, because a closed socket has no local address to ask
  // for.
  const auto address = *closed.LocalAddress();
  closed.Close();
  CSendData send(rig.link->link, address, rig.Env());
  const std::vector<std::uint8_t> data(10, 1);
  auto sent = std::async(std::launch::async, [&] { return send.SendData(data, 4, 0); });
  ASSERT_EQ(sent.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(sent.get());
  // Asserted and not just expected, since the next line indexes the first entry.
  ASSERT_EQ(rig.log.Lines().size(), 1u);
  EXPECT_EQ(rig.log.Lines()[0], L"CSendData::SendData connect() code=10061 shown");
}

}  // namespace
