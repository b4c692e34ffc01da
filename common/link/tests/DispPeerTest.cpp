// The dispatcher link against a peer process over real UDP on 127.0.0.1.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "common/link/ReceivDisp.h"
#include "common/link/tests/DispLinkSupport.h"

extern char** environ;

namespace {

using vexo::test::NumberedMes;

// A peer_DispPeer process with its stdin and stdout on pipes.
class PeerProcess {
 public:
  // Takes the arguments by value because the program path is inserted as argv[0] and argv needs
  // writable strings. If a pipe or the spawn fails, Started() stays false.
  explicit PeerProcess(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child must not keep the parent's ends: holding the write end of its own stdin, it would
    // never see end of file there.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = VEXO_BINARY_DIR "/tests/peers/peer_DispPeer";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change from here until the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    m_stdout = ::fdopen(out[0], "r");
  }
  // Stdin is closed first, so that a peer reading it sees end of file, and the wait that follows
  // has no time limit. Stdout is closed last, so a peer still printing does not write to a broken
  // pipe.
  ~PeerProcess() {
    CloseStdin();
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    if (m_stdout) std::fclose(m_stdout);
  }
  // Blocks until a line arrives and returns it with its newline; empty at end of file or when no
  // pipe was opened. Text beyond 255 characters is left for the next call.
  std::string ReadLine() {
    char line[256];
    if (!m_stdout || !std::fgets(line, sizeof line, m_stdout)) return {};
    return line;
  }
  void CloseStdin() {
    if (m_stdin >= 0) ::close(m_stdin);
    m_stdin = -1;
  }
  bool Started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  std::FILE* m_stdout = nullptr;
};

// Our end: one sender and its receiver, collecting the echoed message numbers.
class EchoLink : public CSendDisp {
 public:
  // The receiver is held by reference and must outlive the link.
  EchoLink(std::uint16_t peerPort, CReceivDisp& receiver, std::shared_ptr<vexo::TickSource> ticks)
      : CSendDisp(vexo::test::kPeerAddress, peerPort, 0, std::move(ticks)), m_receiver(receiver) {
    // The same key as kTestKeyHex, which the peer gets as --key; both ends must agree on it.
    SetSchedule(vexo::test::TestSchedule());
  }
  // Stops here rather than leaving it to the base, as the overrides and the members they use are
  // gone once the base destructor runs.
  ~EchoLink() override { Stop(); }
  void LogSent(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void LogRecv(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void Log(const std::wstring&) override {}
  void ReportError(const std::wstring&, std::uint32_t) override {}
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) override {
    return m_receiver.Send(data, length, address, port);
  }
  void Lost(std::uint32_t, std::uint32_t) override { m_lost = true; }
  void Handling(CPackDisp& frame) override {
    const auto ids = vexo::test::Ids(frame);
    std::lock_guard lock(m_mutex);
    for (auto id : ids) ++m_counts[id];
    m_cv.notify_all();
  }
  // Counts distinct ids, so a message delivered twice does not stand in for a missing one.
  bool WaitDistinct(std::size_t n, std::chrono::seconds limit) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, limit, [&] { return m_counts.size() >= n; });
  }
  std::map<std::uint32_t, int> Counts() {
    std::lock_guard lock(m_mutex);
    return m_counts;
  }
  std::atomic<bool> m_lost{false};

 private:
  CReceivDisp& m_receiver;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::map<std::uint32_t, int> m_counts;
};

class OneSenderReceiver : public CReceivDisp {
 public:
  ~OneSenderReceiver() override { Stop(); }
  void Log(const std::wstring&) override {}
  void ReportError(const std::wstring&, std::uint32_t) override {}
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  // Compares both address and port, so a datagram from elsewhere finds no sender; null also while
  // no link is set.
  CSendDisp* FindSender(std::uint32_t address, std::uint16_t port) override {
    CSendDisp* s = m_sender.load();
    return s && s->PeerAddress() == address && s->PeerPort() == port ? s : nullptr;
  }
  void Disconnect() override {}
  std::atomic<CSendDisp*> m_sender{nullptr};
};

struct PeerCase {
  const char* name;
  std::vector<std::string> faults;
  std::uint32_t messages;
};

// Starts a peer with the given faults, queues the messages, waits for every id to come back, then
// compares the peer's own statistics. The first line from the peer must be its port and the next
// its statistics, as both are read in that order.
void RunAgainstPeer(const PeerCase& c) {
  SCOPED_TRACE(c.name);
  // Ticks of 5 ms: resends after 100 ms; the schedule in milliseconds is tested with driven ticks.
  std::vector<std::string> args = {"--key", vexo::test::kTestKeyHex, "--tick-ms", "5", "--timeout", "90"};
  args.insert(args.end(), c.faults.begin(), c.faults.end());
  PeerProcess peer(args);
  ASSERT_TRUE(peer.Started());
  unsigned port = 0;
  ASSERT_EQ(std::sscanf(peer.ReadLine().c_str(), "PORT %u", &port), 1);

  auto ticks = std::make_shared<vexo::SteadyTicks>(std::chrono::milliseconds(5));
  OneSenderReceiver receiver;
  receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
  receiver.Start();
  {
    EchoLink link(static_cast<std::uint16_t>(port), receiver, ticks);
    // Set before the link starts, so that the first answers already find their sender.
    receiver.m_sender = &link;
    link.Start();
    for (std::uint32_t id = 0; id < c.messages; ++id) link.Put(NumberedMes(id, 20));
    EXPECT_TRUE(link.WaitDistinct(c.messages, std::chrono::seconds(50)));
    const auto counts = link.Counts();
    EXPECT_EQ(counts.size(), c.messages);
    int twice = 0;
    // Counts the ids that came back other than once; with the size check above, zero means that
    // each id was echoed exactly once.
    for (const auto& [id, n] : counts) twice += n != 1;
    EXPECT_EQ(twice, 0);
    EXPECT_FALSE(link.m_lost);
    link.Stop();  // tells the peer with the link-closed message
    // The receiver is still running, so it must lose its pointer before the link is destroyed at
    // the end of this block.
    receiver.m_sender = nullptr;
  }
  const std::string stats = peer.ReadLine();
  // Starting at -1 keeps a value that was never read from passing as a real count of 0.
  int received = -1, dups = -1, unordered = -1;
  ASSERT_EQ(std::sscanf(stats.c_str(), "STATS received=%d dup=%d unordered=%d", &received, &dups, &unordered), 3)
      << stats;
  // Each message reached the peer once; within a frame in the order queued (frames themselves may
  // overtake each other when one is resent).
  EXPECT_EQ(received, static_cast<int>(c.messages));
  EXPECT_EQ(dups, 0);
  EXPECT_EQ(unordered, 0);
}

TEST(DispPeer, EveryMessageArrivesOnceOverALossyLink) {
  // In the second case the 300 ms delay is longer than the 100 ms resend time, so a late frame can
  // meet its own resend and the duplicates must be dropped.
  const PeerCase cases[] = {
      {"5 % dropped both ways", {"--drop", "0.05", "--seed", "7"}, 10000},
      {"duplicated and delayed",
       {"--drop", "0.02", "--dup", "0.1", "--delay", "0.05", "--delay-ms", "300", "--seed", "11"},
       2000},
  };
  for (const auto& c : cases) RunAgainstPeer(c);
}

}  // namespace
