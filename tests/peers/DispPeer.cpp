// The far end of a dispatcher link for tests: the same link over real UDP on 127.0.0.1, which
// echoes every message of type 7 it receives and can drop, delay or duplicate datagrams with a
// seeded random source. Prints "PORT <n>" when bound and "STATS received=<n> dup=<n> unordered=<n>
// answered=<n>" (unordered: messages whose number is not above the one before it in the same
// frame; answered: requests answered) when it ends: on a link-closed message, on end of stdin,
// or after --timeout seconds.
//
// With --serve it plays the dispatch server for the console's synchronous requests: every request
// gets its reply (values derived from the request, see Serve), after --working N "still working"
// messages --working-ms apart; --silent answers none. The configuration text has --config-parts
// parts "<k>:" + k letters, sent last to first with --reverse, without part --omit K until it is
// asked for alone. Long texts the console announces are asked for whole and accepted with their
// length in characters as the result. A change of user is accepted (result 0) when its proof
// opens under the key of --user "text1,text2,text3,password" (or of the first line of --user-file,
// so that no command line shows the password), else refused with --refuse N (default 1, "user not
// found"). With --user-key-file the link goes on under the key of the file's first word once the
// console sends under it after an accepted change, and a console that logs on under that key
// later gets a link under it, too.
//
// With --tool it plays a service tool on the console's local tool port: it opens the link to that
// port on 127.0.0.1 under the key on the first line of stdin (32 hex digits, CR LF), sends a lift
// unit's data for --unit as "data <value> <hex bytes>" lines on stdin after it ask, prints every
// packet the console forwards as "LU <unit> <hex bytes>", and says goodbye when stdin ends.
//
// With --journal FILE (beside --serve) a journal selection is answered from the file, whose lines
// are records as "raw <hex>" of message 7, the form of the script's command (peer_ParkSim events
// appends every event it sends): the records within the asked period, of the asked lift (0: all),
// status code (-1: all), flag bits under the mask (bit 31, all operators, not compared) and
// substring, in the file's order, asked for by number; the file is read anew at every opening.
// A number outside the selection is answered with an unreadable record (flag bit 31). Owner,
// mechanic and service key are not looked at. Without it a selection has ten made-up records.
// A console's own event (an operator's message, a command with its reason) is journalled as a
// dispatch server does: with --console-events FILE appended to FILE as "console-event <hex>" for
// the events' source (peer_ParkSim events --control FILE), which keys it among the park's events,
// journals it and sends it back.
//
// With --checkpoints FILE (beside --serve) a check-point selection is answered from the file, whose
// lines are records as "raw <hex>" of message 41: the asked lift's records within the period, in
// the file's order, all sent at once when the console asks for them (its remote link asks once).
// Without it a selection has thirteen made-up records.
//
// With --script (beside --serve) it prints every message it receives as "MSG <type> <hex bytes>",
// answers a console's voice stream as a cabin does (DispPeerVoice.inc) and leaves the record
// requests 35, 40 (unless --checkpoints answers it) and 60 to stdin, whose lines make it send any
// server message to the console (see Command). With --data it also serves the TCP data port,
// printed as "DATA <port>": kinds 1 and 2 send the text set for the kind, as 8-byte blocks under
// the link key; kinds 3 and 4 are read and printed as "RECV kind=K id=I len=L bytes=B crc=C
// tail=<hex>".
// --conversations N (beside --script) answers the saved conversations' list and stream requests
// itself, N conversations a lift (DispPeerConversations.inc).
// --save-dir DIR also keeps each structure of kind 4 as DIR/structure.xml (UTF-8) and prints
// "SAVED <path>". A profile text (kind 3 on the data port, or the long text on the link) is
// answered, once taken, with the packet of kind 13 and result 4, "profile processed".
//
// The parameter answer carries --lifts N (12), --ident X (0x1234; decimal or 0x hex, also in the
// reconnect answer), --flags F (0) and --features F (the server's options, joined to the same
// word), --rights a,b,... (1,2,3; also in the reconnect answer) and
// --bias M (the server's time-zone bias in minutes, 0). --struct FILE serves the UTF-8 text of
// the file as the configuration, in parts of at most 120 characters (in place of the lettered
// parts), and under --data as the text of kind 1 (then also past the 65,535 parts a message can
// number, when only the data port serves it).
//
// The park's lift units answer the consoles' tools (tests/peers/unit): a request (message 44) is
// answered as message 46 to every console that subscribed the lift (45), each unit with the
// identity its park line gives it (type 6 without one). --unit-knob "<lift> <knob> <value>" and
// the script's "unit <lift> <knob> <value>" set how a unit misbehaves (UnitPark.h).
//
// A drive statistics selection (33) is served with made-up readings, three a day, by number (35)
// or all at once (35 for record 0, as the remote link asks) until it is closed (37); the
// statistics parameters (47) have no last sample. --park-statist makes them a park's live unit:
// ten-minute samples up to a few minutes ago, with an interval of 600 s (ParkReadings).
//
// With --many every console that logs on gets a link of its own, as at a real server: the script's
// messages go to all of them, and a console's link-closed message (or its loss) ends only its
// link. --port and --data-port bind those ports in place of ones of the system's choosing (a
// restarted server where its consoles look for it). --key-file reads the key from the file's
// first word, so that no command line shows it.
//
//   peer_DispPeer --key <32 hex digits>|--key-file F [--drop P] [--dup P] [--delay-ms N --delay P]
//                 [--seed N] [--tick-ms N] [--timeout S]
//                 [--serve] [--silent] [--working N] [--working-ms N] [--config-parts N]
//                 [--reverse] [--omit K] [--user t1,t2,t3,pw|--user-file F] [--user-key-file K]
//                 [--refuse N] [--script] [--data]
//                 [--lifts N] [--ident X] [--flags F] [--features F] [--rights a,b,...] [--bias M]
//                 [--struct FILE]
//                 [--many] [--park-statist] [--port N] [--data-port N] [--save-dir DIR] [--journal FILE] [--console-events FILE] [--checkpoints FILE]
//                 [--unit-knob "<lift> <knob> <value>"]... [--conversations N]
//                 [--sql HOST:PORT --sql-password-file F [--sql-db D] [--sql-role R] [--sql-lose K]
//                  [--sql-working N] [--sql-silent] [--sql-refuse TEXT] [--sql-bad-row]]
// With --sql it also answers the report client's SQL relay from a PostgreSQL server (DispPeerSql.inc).
//   peer_DispPeer --tool <console port> --unit N
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/disp/ReceivDisp.h"
#include "common/link/disp/SendDisp.h"
#include "common/link/dsp/ToolPortHost.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/codec/G723Codec.h"
#include "platform/net/Socket.h"
#include "platform/text/Text.h"
#include "tests/peers/unit/UnitPark.h"

namespace {

struct Options {
  std::string key;
  std::string saveDir;
  double drop = 0, dup = 0, delay = 0;
  int delayMs = 0;
  unsigned seed = 1;
  int tickMs = 100;
  int timeout = 120;
  bool serve = false, silent = false, reverse = false;
  int working = 0, workingMs = 0, configParts = 4, omit = 0;
  std::wstring user[4];
  std::uint8_t refuse = 1;  // the change of user's refusal code
  std::string userKey;      // the key of the --user account's link; empty: the link keeps its own
  int toolPort = 0;         // a service tool of the console on this port
  std::uint32_t unit = 0;
  bool script = false, data = false;
  bool many = false;                     // every console that logs on gets a link of its own
  bool parkStatist = false;              // a park's live drive statistics (see ParkReadings)
  std::uint16_t port = 0, dataPort = 0;  // 0: of the system's choosing
  // The parameter answer and the structure text.
  std::uint16_t lifts = 12;
  std::uint32_t ident = 0x1234, flags = 0;
  std::int32_t bias = 0;
  std::vector<std::uint32_t> rights = {1, 2, 3};
  std::vector<std::wstring> structParts;  // none: the lettered parts
  std::wstring structText;
  std::string journal;      // the records a journal selection is answered from; none: made up
  std::string consoleEvents;  // where a console's own events go to be journalled by the events' source
  std::string checkpoints;  // the check points a selection is answered from; none: made up
  std::vector<std::string> unitKnobs;  // "<lift> <knob> <value>" each
  // The report client's SQL relay (DispPeerSql.inc).
  std::string sql, sqlDb = "vexodisp", sqlRole = "vexo", sqlRefuse;
  int sqlLose = 0, sqlWorking = 0;
  bool sqlSilent = false, sqlBadRow = false;
  int conversations = 0;  // saved conversations per lift, served (DispPeerConversations.inc)
};

class Faults {
 public:
  explicit Faults(const Options& o) : m_o(o), m_random(o.seed) {}
  bool Hit(double p) {
    std::lock_guard lock(m_mutex);
    return p > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < p;
  }
  const Options& Opt() const { return m_o; }

 private:
  const Options& m_o;
  std::mutex m_mutex;
  std::mt19937 m_random;
};

class PeerReceiver;

// Each "raw <hex>" line of the file as the message it carries; other lines are passed over.
std::vector<CDispMsg> RawMessages(const std::string& file) {
  std::vector<CDispMsg> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("raw ", 0) != 0) continue;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 4; i + 1 < line.size(); i += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::strtoul(line.substr(i, 2).c_str(), nullptr, 16)));
    if (bytes.empty()) continue;
    CDispMsg& m = out.emplace_back();
    m.Begin(bytes[0]);
    m.PutBytes(std::span(bytes).subspan(1));
  }
  return out;
}

// A lift's drive statistics for the period: three readings a day from the day before its start
// (the report's baseline) to its end, the counters growing with every reading and starting again
// at every tenth, as a unit's do after a reset.
std::vector<CDispMsg::Statist> StatReadings(const CDispMsg::OpenSel& q) {
  std::vector<CDispMsg::Statist> out;
  constexpr double kStep = 8.0 / 24.0;
  constexpr std::size_t kMost = 3 * 400;
  if (!q.from.IsValid() || !q.to.IsValid()) return out;
  CDispMsg::Statist s;
  s.lift = q.lift;
  for (double t = std::floor(q.from.Value()) - 1 + kStep / 3; t <= q.to.Value() && out.size() < kMost; t += kStep) {
    s.id = static_cast<std::uint32_t>(out.size() + 1);
    s.time = vexo::OleDate(t);
    if (s.id % 10 == 0) {
      s.n2 = s.n3 = s.n4 = s.n5 = 0;
    }
    const std::uint32_t starts = 3 + q.lift % 5;
    s.n2 += starts;
    s.n3 += starts * 47;
    s.n4 += 2 * starts;
    s.n5 += starts * 9;
    out.push_back(s);
  }
  return out;
}

// Under --park-statist: a unit recording every ten minutes up to its last sample, the last ten
// minutes' mark before now. Its counters grow from 7:00 to 22:00 and rest by night; two days
// before the last sample's day it recorded nothing from 12:00 to 15:00.
constexpr double kParkStep = 600.0 / 86400.0;
vexo::OleDate ParkLastSample() {
  const double now = vexo::OleDate::Now().Value();
  return vexo::OleDate(std::floor(now / kParkStep + 1e-9) * kParkStep);
}

// The unit's counters at the time: main drive starts and seconds, door drive starts and seconds.
// A working ten-minute slot k (0 to 89, from 7:00) of day d adds pace + d % 3 + (k / 6 + d) % 4
// starts: each day and each hour at its own pace, the same again every twelve days.
std::array<std::uint32_t, 4> ParkCounters(std::uint32_t lift, double t) {
  constexpr long kBaseDay = 45000, kSlotsOfDay = 90;
  const long day = static_cast<long>(std::floor(t)) - kBaseDay;
  const long slot = std::lround((t - std::floor(t)) / kParkStep);
  const long pace = 3 + static_cast<long>(lift % 5);
  const auto slotStarts = [&](long d, long k) { return pace + d % 3 + (k / 6 + d) % 4; };
  const auto dayStarts = [&](long d, long upTo) {
    long n = 0;
    for (long k = 0; k < upTo; ++k) n += slotStarts(d, k);
    return n;
  };
  long cycle = 0;
  for (long d = 0; d < 12; ++d) cycle += dayStarts(d, kSlotsOfDay);
  long starts = day / 12 * cycle;
  for (long d = day / 12 * 12; d < day; ++d) starts += dayStarts(d, kSlotsOfDay);
  starts += dayStarts(day, std::clamp(slot - 42, 0L, kSlotsOfDay));
  const auto n = static_cast<std::uint32_t>(starts);
  return {n, n * 9, n * 2, n * 5};
}

std::vector<CDispMsg::Statist> ParkReadings(const CDispMsg::OpenSel& q) {
  std::vector<CDispMsg::Statist> out;
  constexpr std::size_t kMost = 20000;
  if (!q.from.IsValid() || !q.to.IsValid()) return out;
  const double last = ParkLastSample().Value(), gapDay = std::floor(last) - 2;
  const double to = std::min(q.to.Value(), last);
  for (double t = std::ceil(q.from.Value() / kParkStep - 1e-6) * kParkStep; t <= to + 1e-9 && out.size() < kMost;
       t += kParkStep) {
    if (t > gapDay + 0.5 + 1e-6 && t < gapDay + 0.625 - 1e-6) continue;
    const auto c = ParkCounters(q.lift, t);
    out.push_back({static_cast<std::uint32_t>(out.size() + 1), q.lift, 0, vexo::OleDate(t), c[0], c[1], c[2], c[3]});
  }
  return out;
}

// The records of the journal file that a selection asks for (see --journal).
std::vector<CDispMsg::Event> SelectJournal(const std::string& file, const CDispMsg::OpenJour& q) {
  constexpr std::uint32_t kAllOperators = 0x80000000u;
  const std::uint32_t mask = q.n2 & ~kAllOperators;
  const int code = q.b1 == 255 ? -1 : q.b1;
  std::vector<CDispMsg::Event> out;
  for (CDispMsg& m : RawMessages(file)) {
    CDispMsg::Event e;
    if (!m.ParseEvent(e)) continue;
    const double t = e.time.Value();
    if (q.from.IsValid() && !q.from.IsNull() && t < q.from.Value()) continue;
    if (q.to.IsValid() && !q.to.IsNull() && t > q.to.Value()) continue;
    if (q.n1 != 0 && e.lift != q.n1) continue;
    if (code > 0 && e.b3 != code) continue;
    if ((e.n1 & mask) != (q.n3 & mask)) continue;
    if (q.text3 && !q.text3->empty() && e.text.find(*q.text3) == std::wstring::npos) continue;
    out.push_back(std::move(e));
  }
  return out;
}

// The check points of the file that a selection asks for (see --checkpoints): its lift's records
// within the period, in the file's order.
std::vector<CDispMsg::ErrRecord> SelectCheckPoints(const std::string& file, const CDispMsg::OpenSel& q) {
  std::vector<CDispMsg::ErrRecord> out;
  for (CDispMsg& m : RawMessages(file)) {
    CDispMsg::ErrRecord e;
    if (!m.ParseErr(e)) continue;
    const double t = e.time.Value();
    if (q.from.IsValid() && !q.from.IsNull() && t < q.from.Value()) continue;
    if (q.to.IsValid() && !q.to.IsNull() && t > q.to.Value()) continue;
    if (e.lift != q.lift) continue;
    out.push_back(std::move(e));
  }
  return out;
}

// The result of an accepted structure text, set by the script's "struct-result"; -1: its length.
std::atomic<int> g_structResult{-1};

// A lift's drive statistics readings set by the script's "records 36 <lift> select ...": its
// selections are served from them in place of the made-up ones.
std::mutex g_selectMutex;
std::map<std::uint32_t, std::vector<CDispMsg::Statist>> g_selectable;  // under g_selectMutex

// The readings of the lift within the selection's period, numbered from 1; none set: empty.
std::optional<std::vector<CDispMsg::Statist>> SelectScripted(const CDispMsg::OpenSel& q) {
  std::lock_guard lock(g_selectMutex);
  const auto it = g_selectable.find(q.lift);
  if (it == g_selectable.end()) return std::nullopt;
  std::vector<CDispMsg::Statist> out;
  for (CDispMsg::Statist s : it->second) {
    if (s.time.Value() < q.from.Value() || s.time.Value() > q.to.Value()) continue;
    s.id = static_cast<std::uint32_t>(out.size() + 1);
    out.push_back(s);
  }
  return out;
}

class PeerLink : public CSendDisp {
 public:
  PeerLink(std::uint32_t address, std::uint32_t port, PeerReceiver& receiver, Faults& faults,
           vexo::LinkClock& ticks)
      : CSendDisp(address, port, 0, ticks), m_receiver(receiver), m_faults(faults) {}
  ~PeerLink() override {
    if (m_unitFeed.joinable()) {
      m_unitFeed.request_stop();
      m_unitFeed.join();
    }
    Stop();
    std::unique_lock lock(m_delayMutex);
    m_ending = true;
    m_delayCv.notify_all();
    lock.unlock();
    if (m_delayer.joinable()) m_delayer.join();
    {
      std::lock_guard out(m_outMutex);
      m_outCv.notify_all();
    }
    if (m_outbox.joinable()) m_outbox.join();
  }

  void LogSent(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void LogRecv(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void Log(const std::wstring& text) override { std::cerr << vexo::ToUtf8(text) << "\n"; }
  void ReportError(const std::wstring& text, std::uint32_t code) override {
    std::cerr << vexo::ToUtf8(text) << " " << code << "\n";
  }
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) override;
  void Lost(std::uint32_t, std::uint32_t) override {
    std::cerr << "lost\n";
    if (m_faults.Opt().many) m_gone = true;
  }
  void Handling(CPackDisp& frame) override;

  int m_received = 0, m_dups = 0, m_unordered = 0, m_answered = 0;  // the receiving thread's
  std::set<std::uint32_t> m_seen;
  std::vector<CDispMsg::Event> m_journal;          // the open selection under --journal
  std::vector<CDispMsg::Statist> m_statist;        // the open drive statistics selection
  std::vector<CDispMsg::ErrRecord> m_checkpoints;  // the open selection under --checkpoints
  // The key the console goes on under after an accepted change of user, until it does so.
  std::optional<IdeaSchedule> m_nextKey;
  // Closed or lost (under --many): nothing more goes to it, and its console's next frame opens
  // a new link.
  std::atomic<bool> m_gone{false};
  // Whether the console subscribed the lift's unit answers (message 45).
  bool ListensTo(std::uint32_t lift) {
    std::lock_guard lock(m_toolMutex);
    return m_toolLifts.contains(lift);
  }
  // The message after the delay, through the outbox.
  void PutLater(std::chrono::milliseconds delay, const CDispMsg& m);

 private:
  std::mutex m_toolMutex;
  std::set<std::uint32_t> m_toolLifts;
  void Delayer();
  // Answers one request; false when the message is none.
  bool Serve(CDispMsg& m);
  // A console's own event (an operator's message, a command with its reason) is journalled as a
  // dispatch server does (see --console-events).
  void JournalConsoleEvent(const CDispMsg& m);
  // The reply, behind the still-working messages asked for.
  void Answer(const CDispMsg& reply);
  void SendConfigPart(std::uint16_t k);
  void Outbox();
  // The park's units send their data while a lift control window holds them.
  void StartUnitFeed();
  std::jthread m_unitFeed;
  std::mutex m_outMutex;
  std::condition_variable m_outCv;
  std::deque<std::pair<std::chrono::steady_clock::time_point, CDispMsg>> m_out;
  std::thread m_outbox;
  // A long text the console is sending: its type of parts and what has come of it.
  std::uint16_t m_textParts = 0;
  std::uint8_t m_acceptType = 0;
  std::map<std::uint16_t, std::wstring> m_text;
  PeerReceiver& m_receiver;
  Faults& m_faults;
  std::mutex m_delayMutex;
  std::condition_variable m_delayCv;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<std::uint8_t>>> m_delayed;
  std::atomic<bool> m_ending{false};
  std::thread m_delayer;
};

class PeerReceiver : public CReceivDisp {
 public:
  PeerReceiver(Faults& faults, vexo::LinkClock& ticks, IdeaSchedule key)
      : m_faults(faults), m_ticks(ticks), m_key(key) {}
  ~PeerReceiver() override { Stop(); }
  void Log(const std::wstring& text) override { std::cerr << vexo::ToUtf8(text) << "\n"; }
  void ReportError(const std::wstring& text, std::uint32_t code) override {
    std::cerr << vexo::ToUtf8(text) << " " << code << "\n";
  }
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  CSendDisp* FindSender(std::uint32_t address, std::uint16_t port) override {
    if (m_faults.Hit(m_faults.Opt().drop)) return nullptr;  // dropped on the way in
    std::lock_guard lock(m_mutex);
    for (const auto& l : m_links)
      if (!l->m_gone && l->PeerAddress() == address && l->PeerPort() == port) return l.get();
    return nullptr;
  }
  CSendDisp* OnNewPeer(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                       std::size_t length) override {
    if (m_faults.Opt().toolPort) return nullptr;  // a tool talks to its console only
    // A console that changed its user before comes back under that user's key.
    const std::span<const std::uint8_t> datagram(data, length);
    if (const auto user = UserSchedule(); user && !Opens(datagram, m_key) && Opens(datagram, *user))
      return Open(address, port, *user);
    return Open(address, port, m_key);
  }
  // After an accepted change of user the link takes the new key with the console's first
  // datagram under it (the receiving thread, as the change itself).
  void OnDatagram(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                  std::size_t length) override {
    PeerLink* link = nullptr;
    {
      std::lock_guard lock(m_mutex);
      for (const auto& l : m_links)
        if (!l->m_gone && l->PeerAddress() == address && l->PeerPort() == port) link = l.get();
    }
    if (!link || !link->m_nextKey) return;
    const std::span<const std::uint8_t> datagram(data, length);
    if (Opens(datagram, link->Schedule()) || !Opens(datagram, *link->m_nextKey)) return;
    link->SetSchedule(*link->m_nextKey);
    link->m_nextKey.reset();
    std::cerr << "the link goes on under the new user's key\n";
  }
  // The key of the --user account's link, when given.
  std::optional<IdeaSchedule> UserSchedule() const {
    if (m_faults.Opt().userKey.size() != 32) return std::nullopt;
    const CLinkKey k = CLinkKey::FromHexDigits(vexo::FromUtf8(m_faults.Opt().userKey));
    IdeaSchedule s{};
    IdeaSetKey(s, k.m_key.data());
    return s;
  }
  static bool Opens(std::span<const std::uint8_t> datagram, const IdeaSchedule& key) {
    CPackDisp frame;
    return frame.Decode(datagram, &key);
  }
  // A link to the peer; none when there is one already, unless every console gets its own.
  PeerLink* Open(std::uint32_t address, std::uint16_t port) { return Open(address, port, m_key); }
  PeerLink* Open(std::uint32_t address, std::uint16_t port, const IdeaSchedule& key) {
    std::lock_guard lock(m_mutex);
    if (!m_links.empty() && !m_faults.Opt().many) return nullptr;
    auto& link = m_links.emplace_back(std::make_unique<PeerLink>(address, port, *this, m_faults, m_ticks));
    link->SetSchedule(key);
    link->Start();
    m_ready.Set();
    return link.get();
  }
  void Disconnect() override {}
  // The first link, or none.
  PeerLink* Link() {
    std::lock_guard lock(m_mutex);
    return m_links.empty() ? nullptr : m_links.front().get();
  }
  // Every link, the gone ones too; they live until the receiver ends.
  std::vector<PeerLink*> Links() {
    std::lock_guard lock(m_mutex);
    std::vector<PeerLink*> out;
    for (const auto& l : m_links) out.push_back(l.get());
    return out;
  }
  // Puts the message to every link still there; false when there is none.
  bool PutAll(const CDispMsg& m) {
    bool any = false;
    for (PeerLink* l : Links())
      if (!l->m_gone) {
        l->Put(m);
        any = true;
      }
    return any;
  }
  vexo::Event m_ready{vexo::Event::Mode::Manual, false};
  vexo::Event m_done{vexo::Event::Mode::Manual, false};

 private:
  Faults& m_faults;
  vexo::LinkClock& m_ticks;
  IdeaSchedule m_key;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<PeerLink>> m_links;
};

int PeerLink::Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) {
  if (m_faults.Hit(m_faults.Opt().drop)) return static_cast<int>(length);  // lost on the way out
  if (m_faults.Opt().delayMs > 0 && m_faults.Hit(m_faults.Opt().delay)) {
    std::lock_guard lock(m_delayMutex);
    if (!m_delayer.joinable()) m_delayer = std::thread([this] { Delayer(); });
    m_delayed.emplace_back(
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_faults.Opt().delayMs),
        std::vector<std::uint8_t>(data, data + length));
    m_delayCv.notify_all();
    return static_cast<int>(length);
  }
  const int n = m_receiver.Send(data, length, address, port);
  if (n >= 0 && m_faults.Hit(m_faults.Opt().dup)) m_receiver.Send(data, length, address, port);
  return n;
}

void PeerLink::Delayer() {
  std::unique_lock lock(m_delayMutex);
  while (!m_ending) {
    if (m_delayed.empty()) {
      m_delayCv.wait(lock);
      continue;
    }
    const auto due = m_delayed.front().first;
    if (m_delayCv.wait_until(lock, due) == std::cv_status::timeout ||
        std::chrono::steady_clock::now() >= due) {
      auto bytes = std::move(m_delayed.front().second);
      m_delayed.pop_front();
      lock.unlock();
      m_receiver.Send(bytes.data(), bytes.size(), PeerAddress(), PeerPort());
      lock.lock();
    }
  }
}

CDispMsg::DataReply AnnounceData(const CDispMsg::DataReq& q, const IdeaSchedule& key);
// The server's answer once it has worked a profile text in: packet kind 13, result 4 (done).
CDispMsg ProfileDonePacket() {
  CDispMsg m;
  m.Begin(8);
  m.PutU32(13);
  m.PutU32(4);
  m.PutU8(0);
  return m;
}
// The status text of kind 2 made anew from the server's table of lifts, when it has one.
void RenewStatusText();
std::string ToHex(const std::uint8_t* p, std::size_t n);  // DispPeerScript.inc
// The state packet (kind 1) of a lift of the table; false for a lift it does not hold.
bool LiftStatePacket(std::uint32_t lift, CDispMsg& out);
// The lift control window's questions about a lift of the table (DispPeerUnits.inc); each false
// for a lift it does not hold.
bool ParkOpenScan(std::uint32_t lift);
bool ParkNextState(std::uint32_t lift, CDispMsg::NextState& out);
bool ParkCarState(std::uint32_t lift, CDispMsg::CarState& out);
bool ParkGroupMask(std::uint32_t lift, std::uint32_t& mask);
bool ParkSubscribe(std::uint32_t lift, bool on);
bool ParkSwitch(std::uint32_t lift, std::uint8_t value, bool withData, CDispMsg& state);
std::vector<CDispMsg> ParkUnitRound();
// The lift unit's answers to a tool's request packet (DispPeerUnits.inc).
std::vector<vexo::peers::UnitPark::Reply> UnitAnswers(std::uint32_t lift,
                                                      std::span<const std::uint8_t> bytes);

void PeerLink::Outbox() {
  std::unique_lock lock(m_outMutex);
  while (!m_ending) {
    if (m_out.empty()) {
      m_outCv.wait(lock);
      continue;
    }
    const auto due = m_out.front().first;
    if (std::chrono::steady_clock::now() < due) {
      m_outCv.wait_until(lock, due);
      continue;
    }
    CDispMsg m = m_out.front().second;
    m_out.pop_front();
    lock.unlock();
    Put(m);
    lock.lock();
  }
}

void PeerLink::Answer(const CDispMsg& reply) {
  ++m_answered;
  const Options& o = m_faults.Opt();
  if (o.workingMs <= 0) {
    CDispMsg working;
    working.MakeWorking();
    for (int i = 0; i < o.working; ++i) Put(working);
    Put(reply);
    return;
  }
  std::lock_guard lock(m_outMutex);
  if (!m_outbox.joinable()) m_outbox = std::thread([this] { Outbox(); });
  auto at = std::chrono::steady_clock::now();
  for (int i = 0; i < o.working; ++i) {
    CDispMsg working;
    working.MakeWorking();
    m_out.emplace_back(at, working);
    at += std::chrono::milliseconds(o.workingMs);
  }
  m_out.emplace_back(at, reply);
  m_outCv.notify_all();
}

void PeerLink::PutLater(std::chrono::milliseconds delay, const CDispMsg& m) {
  if (delay.count() <= 0) {
    Put(m);
    return;
  }
  std::lock_guard lock(m_outMutex);
  if (!m_outbox.joinable()) m_outbox = std::thread([this] { Outbox(); });
  const auto due = std::chrono::steady_clock::now() + delay;
  const auto at = std::upper_bound(m_out.begin(), m_out.end(), due,
                                   [](const auto& when, const auto& item) { return when < item.first; });
  m_out.emplace(at, due, m);
  m_outCv.notify_all();
}

void PeerLink::SendConfigPart(std::uint16_t k) {
  const Options& o = m_faults.Opt();
  const auto n = static_cast<std::uint16_t>(o.configParts);
  CDispMsg part;
  if (!o.structParts.empty())
    part.MakeConfigPart({k, n, o.structParts[k - 1u]});
  else
    part.MakeConfigPart({k, n, std::to_wstring(k) + L":" + std::wstring(k, L'ж')});
  Put(part);
}

constexpr std::uint8_t kTypeRefreshLU = 59;
constexpr std::uint8_t kTypeGradOff = 20;  // a lift's smooth shut-down
constexpr std::uint8_t kTypeCloseStatDriv = 37;
// The lift control window's own requests: no reply of their own.
constexpr std::uint8_t kTypeSubscripDial = 10, kTypeOpenScanState = 13, kTypeMngOutput = 19;
// A tool's request to a lift unit, the subscription of its answers, and an answer.
constexpr std::uint8_t kTypeSendMsg = 44, kTypeSubscripMsg = 45, kTypeToolData = 46;

void PeerLink::StartUnitFeed() {
  if (m_unitFeed.joinable()) return;
  m_unitFeed = std::jthread([this](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    while (!wake.wait_for(lock, stop, std::chrono::milliseconds(800), [] { return false; })) {
      if (m_gone) continue;
      for (const CDispMsg& m : ParkUnitRound()) Put(m);
    }
  });
}

void PeerLink::JournalConsoleEvent(const CDispMsg& m) {
  // The events' source keys it among the park's, journals it and sends it to every console.
  static std::mutex fileLock;
  const auto bytes = m.Bytes();
  std::lock_guard lock(fileLock);
  std::ofstream(m_faults.Opt().consoleEvents, std::ios::app)
      << "console-event " << ToHex(bytes.data() + 2, bytes.size() - 2) << "\n";
}

bool PeerLink::Serve(CDispMsg& m) {
  const Options& o = m_faults.Opt();
  CDispMsg r;
  std::uint32_t id = 0;
  switch (m.Type()) {
    case CDispMsg::kTypeParamReq: {
      CDispMsg::Param p;
      p.lifts = o.lifts;
      p.structId = o.ident;
      p.flags = o.flags;
      p.serverBias = o.bias;
      p.rights = o.rights;
      r.MakeParam(p);
      break;
    }
    case CDispMsg::kTypeReconnectParamReq:
      r.MakeReconnectParam({1, o.ident, o.rights});
      break;
    case CDispMsg::kTypeConfigReq: {
      std::optional<std::uint16_t> part;
      if (!m.ParseConfigReq(part)) return false;
      ++m_answered;
      const int n = o.configParts;
      if (n > 65535) return true;
      if (part) {
        if (*part >= 1 && *part <= n) SendConfigPart(*part);
        return true;
      }
      for (int i = 0; i < n; ++i) {
        const int k = o.reverse ? n - i : i + 1;
        if (k != o.omit) SendConfigPart(static_cast<std::uint16_t>(k));
      }
      return true;
    }
    case CDispMsg::kTypeGroupErrReq: {
      if (!m.ParseGroupErrReq(id)) return false;
      std::uint32_t mask = 0;
      r.MakeGroupErr(id, ParkGroupMask(id, mask) ? mask : id * 10);
      break;
    }
    case CDispMsg::kTypeNextStateReq: {
      if (!m.ParseNextStateReq(id)) return false;
      CDispMsg::NextState state;
      if (ParkNextState(id, state))
        r.MakeNextState(state);
      else
        r.MakeNextState({id, 1, 0, 0, L"state " + std::to_wstring(id)});
      break;
    }
    case CDispMsg::kTypeCarStateReq: {
      if (!m.ParseCarStateReq(id)) return false;
      CDispMsg::CarState car;
      if (ParkCarState(id, car))
        r.MakeCarState(car);
      else
        r.MakeCarState({id, L"car " + std::to_wstring(id)});
      break;
    }
    case kTypeOpenScanState: {
      m.SetCursor(3);
      const auto lift = m.GetU32();
      return lift && ParkOpenScan(*lift);
    }
    case kTypeSubscripDial: {
      m.SetCursor(3);
      const auto lift = m.GetU32();
      const auto off = m.GetU8();
      if (!lift || !off || !ParkSubscribe(*lift, *off == 0)) return false;
      if (*off == 0) StartUnitFeed();
      return true;
    }
    case kTypeSubscripMsg: {
      m.SetCursor(3);
      const auto lift = m.GetU32();
      const auto on = m.GetU8();
      if (!lift || !on) return false;
      std::lock_guard lock(m_toolMutex);
      if (*on != 0)
        m_toolLifts.insert(*lift);
      else
        m_toolLifts.erase(*lift);
      return true;
    }
    case kTypeSendMsg: {
      m.SetCursor(3);
      const auto lift = m.GetU32();
      const auto value = m.GetU8();
      const auto count = m.GetU8();
      if (!lift || !value || !count || *count > m.Remaining()) return false;
      std::vector<std::uint8_t> bytes(*count);
      m.GetBytes(bytes.data(), bytes.size());
      for (const auto& reply : UnitAnswers(*lift, bytes)) {
        CDispMsg answer;
        answer.Begin(kTypeToolData);
        answer.PutU32(*lift);
        answer.PutU8(static_cast<std::uint8_t>(reply.bytes.size()));
        answer.PutBytes(reply.bytes);
        for (PeerLink* l : m_receiver.Links())
          if (!l->m_gone && l->ListensTo(*lift)) l->PutLater(reply.delay, answer);
      }
      return true;
    }
    case kTypeMngOutput: {
      m.SetCursor(3);
      const auto lift = m.GetU32();
      const auto value = m.GetU8();
      const auto count = m.GetU8();
      CDispMsg state;
      if (!lift || !value || !count || !ParkSwitch(*lift, *value, *count != 0, state)) return false;
      Put(state);
      return true;
    }
    case CDispMsg::kTypeOpenJour: {
      if (o.journal.empty()) {
        r.MakeJourOpened(10);
        break;
      }
      CDispMsg::OpenJour q;
      if (!m.ParseOpenJour(q)) return false;
      m_journal = SelectJournal(o.journal, q);
      r.MakeJourOpened(static_cast<std::uint32_t>(m_journal.size()));
      break;
    }
    case CDispMsg::kTypeJourRecordReq: {
      if (!m.ParseJourRecordReq(id)) return false;
      CDispMsg::Event e;
      if (o.journal.empty()) {
        e.text = L"event " + std::to_wstring(id);
      } else if (id >= 1 && id <= m_journal.size()) {
        e = m_journal[id - 1];
      } else {
        e.n1 = 0x80000000u;  // no such record
      }
      e.id = id;
      r.MakeEventRecord(e);
      break;
    }
    case CDispMsg::kTypeUnitTypeReq:
      if (!m.ParseUnitTypeReq(id)) return false;
      r.MakeUnitType(id, L"type " + std::to_wstring(id));
      break;
    case CDispMsg::kTypeOpenStatist: {
      CDispMsg::OpenSel q;
      if (!m.ParseOpenStatist(q)) return false;
      if (auto scripted = SelectScripted(q))
        m_statist = std::move(*scripted);
      else
        m_statist = o.parkStatist ? ParkReadings(q) : StatReadings(q);
      r.MakeStatistOpened(static_cast<std::uint32_t>(m_statist.size()));
      break;
    }
    case CDispMsg::kTypeStatistReq: {
      CDispMsg::RecordReq q;
      if (!m.ParseStatistReq(q)) return false;
      if (q.index == 0 && !m_statist.empty()) {
        // The remote link asks for the whole selection at once: one answer per record.
        for (std::size_t i = 0; i + 1 < m_statist.size(); ++i) {
          CDispMsg one;
          one.MakeStatist(m_statist[i]);
          Put(one);
        }
        r.MakeStatist(m_statist.back());
      } else if (q.index >= 1 && q.index <= m_statist.size()) {
        r.MakeStatist(m_statist[q.index - 1]);
      } else {
        r.MakeStatist({q.index, q.lift, 42});
      }
      break;
    }
    case CDispMsg::kTypeOpenErr: {
      CDispMsg::OpenSel q;
      if (o.checkpoints.empty() || !m.ParseOpenErr(q)) {
        r.MakeErrOpened(13);
        break;
      }
      m_checkpoints = SelectCheckPoints(o.checkpoints, q);
      r.MakeErrOpened(static_cast<std::uint32_t>(m_checkpoints.size()));
      break;
    }
    case CDispMsg::kTypeErrReq: {
      CDispMsg::RecordReq q;
      if (!m.ParseErrReq(q)) return false;
      if (o.checkpoints.empty()) {
        r.MakeErr({q.index, q.lift, 0, 0, {}, {1, 2, 3}});
      } else {
        // The remote link asks for all at once: one answer per record of the selection.
        for (std::size_t i = 0; i < m_checkpoints.size(); ++i) {
          CDispMsg::ErrRecord e = m_checkpoints[i];
          e.id = static_cast<std::uint32_t>(i + 1);
          CDispMsg one;
          one.MakeErr(e);
          if (i + 1 < m_checkpoints.size())
            Put(one);
          else
            r = one;
        }
        if (m_checkpoints.empty()) r.MakeErr({q.index, q.lift, 0, 0, {}, {}});
      }
      break;
    }
    case CDispMsg::kTypeStatParamReq:
      if (!m.ParseStatParamReq(id)) return false;
      if (o.parkStatist)
        r.MakeStatParam({id, ParkLastSample(), 600.0});
      else
        r.MakeStatParam({id, {}, 2.5});
      break;
    case kTypeCloseStatDriv:
      m_statist.clear();
      return true;
    case CDispMsg::kTypeChangeUser: {
      std::vector<std::uint8_t> bytes;
      if (!m.ParseChangeUser(bytes)) return false;
      std::array<std::uint8_t, 16> key{};
      std::uint8_t result = o.refuse;
      try {  // without the installation's keys the proof cannot be checked: refused
        DeriveKey4(key, o.user[0] + o.user[1], o.user[2], Md5Hex(o.user[3]), L"");
        IdeaSchedule s{};
        IdeaSetKey(s, key.data());
        CPackDisp proof;
        if (proof.Decode(bytes, &s) && proof.Length() == 6) result = 0;
      } catch (const ErrorXML& e) {
        std::cerr << "change of user refused: " << vexo::ToUtf8(e.Text()) << "\n";
      }
      r.MakeChangeUserReply(result);
      // The reply still goes under the old key: the console takes the new one after it.
      if (result == 0) m_nextKey = m_receiver.UserSchedule();
      break;
    }
    case CDispMsg::kTypeStatLUNodeReq: {
      CDispMsg::StatLUNodeReq q;
      if (!m.ParseStatLUNodeReq(q)) return false;
      CDispMsg::StatLUNode v;
      v.id = q.id;
      v.b1 = q.b1;
      v.n[0] = 9;
      r.MakeStatLUNode(v);
      break;
    }
    case CDispMsg::kTypeLongTextAnnounce:
    case CDispMsg::kTypeStructAnnounce: {
      const bool profile = m.Type() == CDispMsg::kTypeLongTextAnnounce;
      CDispMsg::LongTextAnnounce a;
      std::uint16_t parts = 0;
      if (profile ? !m.ParseLongTextAnnounce(a) : !m.ParseStructAnnounce(parts)) return false;
      m_textParts = profile ? a.parts : parts;
      m_acceptType = profile ? CDispMsg::kTypeLongTextAccepted : CDispMsg::kTypeStructAccepted;
      m_text.clear();
      CDispMsg ask;
      profile ? ask.MakeLongTextPartReq() : ask.MakeStructPartReq();
      Put(ask);
      return true;
    }
    case CDispMsg::kTypeLongTextPart:
    case CDispMsg::kTypeStructPart: {
      CDispMsg::TextPart p;
      if (m.Type() == CDispMsg::kTypeLongTextPart ? !m.ParseLongTextPart(p) : !m.ParseStructPart(p))
        return false;
      if (p.part == 0 || p.part > m_textParts) return true;
      m_text.emplace(p.part, p.text);
      if (m_text.size() != m_textParts) return true;
      std::size_t chars = 0;
      for (const auto& [k, t] : m_text) chars += t.size();
      const int fixed = g_structResult.load();
      const bool structure = m_acceptType == CDispMsg::kTypeStructAccepted;
      const auto result = static_cast<std::uint16_t>(structure && fixed >= 0 ? fixed : chars);
      m_acceptType == CDispMsg::kTypeLongTextAccepted ? r.MakeLongTextAccepted(result)
                                                      : r.MakeStructAccepted(result);
      m_textParts = 0;
      if (!structure) {
        Answer(r);
        Put(ProfileDonePacket());
        return true;
      }
      break;
    }
    case CDispMsg::kTypeDataReq: {
      CDispMsg::DataReq q;
      if (!m.ParseDataReq(q)) return false;
      if (o.data) {
        if (q.kind == 2) RenewStatusText();
        r.MakeDataReply(AnnounceData(q, Schedule()));
        break;
      }
      r.MakeDataReply({q.transfer, 1, q.length});
      break;
    }
    case kTypeGradOff: {
      // The smooth shut-down reaches no unit here: the log shows which lift it was for.
      m.SetCursor(3);
      const auto lift = m.GetU32();
      if (!lift) return false;
      std::cerr << "GradOff " << *lift << "\n";
      return true;
    }
    case kTypeRefreshLU: {
      // The unit is asked again; its state comes as it would from the unit, no reply.
      m.SetCursor(3);
      const auto lift = m.GetU32();
      CDispMsg state;
      if (!lift || !LiftStatePacket(*lift, state)) return false;
      Put(state);
      return true;
    }
    default:
      return false;
  }
  Answer(r);
  return true;
}

void PrintToolPacket(CDispMsg& m);
// Under --script: prints the message; true when stdin, not Serve, answers it.
bool Scripted(const Options& o, const CDispMsg& m);
// Under --script: a console's voice, answered as a cabin would (DispPeerVoice.inc).
void HeardVoice(PeerLink& link, const CDispMsg& m);
// The script's "voice-end": false when no stream was ended.
bool EndVoice(std::istringstream& in);
namespace sqlrelay {
// Under --sql: a message of the report client's relay, answered; false for any other.
bool Relay(PeerLink& link, const Options& o, CDispMsg& m);
}  // namespace sqlrelay
// Under --conversations: the saved conversations' requests (DispPeerConversations.inc).
bool ServeConversations(PeerLink& link, const CDispMsg& message, int count);

void PeerLink::Handling(CPackDisp& frame) {
  CDispMsg m;
  bool first = true;
  std::uint32_t last = 0;
  while (frame.NextMes(m)) {
    if (m.Type() == CDispMsg::kTypeClose) {
      // Under --many the console has logged off; the server stays for the next.
      if (m_faults.Opt().many)
        m_gone = true;
      else
        m_receiver.m_done.Set();
    }
    if (m_faults.Opt().toolPort) {
      PrintToolPacket(m);
      continue;
    }
    if (m_faults.Opt().script && m.Type() == CDispMsg::kTypeVoice) HeardVoice(*this, m);
    if (ServeConversations(*this, m, m_faults.Opt().conversations)) {
      Scripted(m_faults.Opt(), m);  // its "MSG" line
      continue;
    }
    // A drive statistics selection the server opened itself is served by it, also under --script.
    const bool served = m.Type() == CDispMsg::kTypeStatistReq && !m_statist.empty();
    if (!served && Scripted(m_faults.Opt(), m)) continue;
    if (sqlrelay::Relay(*this, m_faults.Opt(), m)) continue;
    if (m_faults.Opt().serve && !m_faults.Opt().silent && m.Type() != 7) {
      CDispMsg request = m;
      Serve(request);
      continue;
    }
    if (m.Type() == CDispMsg::kTypeEvent && m_faults.Opt().serve && !m_faults.Opt().consoleEvents.empty())
      JournalConsoleEvent(m);
    if (m.Type() != 7) continue;
    m.SetCursor(3);
    const std::uint32_t id = m.GetU32().value_or(0);
    if (!first && id <= last) ++m_unordered;
    first = false;
    last = id;
    if (!m_seen.insert(id).second) ++m_dups;
    ++m_received;
    Put(m);
  }
}

void PrintToolPacket(CDispMsg& m) {
  if (m.Type() != 46) return;
  m.SetCursor(3);
  const auto unit = m.GetU32();
  const auto count = m.GetU8();
  std::vector<std::uint8_t> bytes(count.value_or(0));
  if (!unit || !count || !m.GetBytes(bytes.data(), bytes.size())) return;
  std::string line = "LU " + std::to_string(*unit) + " ";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (auto b : bytes) line += {kDigits[b >> 4], kDigits[b & 0xF]};
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A "data <value> <hex bytes>" line as the tool's message 44 for the unit; false when unreadable.
bool ToolData(const std::string& line, std::uint32_t unit, CDispMsg& out) {
  unsigned value = 0;
  char hex[256] = {};
  if (std::sscanf(line.c_str(), "data %u %255s", &value, hex) != 2) return false;
  const std::string h = hex;
  if (h.size() % 2) return false;
  out.Begin(44);
  out.PutU32(unit);
  out.PutU8(static_cast<std::uint8_t>(value));
  out.PutU8(static_cast<std::uint8_t>(h.size() / 2));
  for (std::size_t i = 0; i < h.size(); i += 2)
    out.PutU8(static_cast<std::uint8_t>(std::strtoul(h.substr(i, 2).c_str(), nullptr, 16)));
  return true;
}

bool SplitUser(const std::string& v, Options& o) {
  std::wstring all = vexo::FromUtf8(v), *field = o.user;
  for (wchar_t c : all) {
    if (c != L',') {
      *field += c;
    } else if (++field == o.user + 4) {
      return false;
    }
  }
  return field == o.user + 3;
}

bool SplitRights(const std::string& v, Options& o) {
  o.rights.clear();
  std::istringstream in(v);
  for (std::string part; std::getline(in, part, ',');) {
    if (part.empty()) return false;
    o.rights.push_back(static_cast<std::uint32_t>(std::strtoul(part.c_str(), nullptr, 0)));
  }
  return o.rights.size() <= CDispMsg::kMaxRights;
}

// The file's UTF-8 text, cut into configuration parts that fit a message.
bool ReadStruct(const std::string& file, Options& o) {
  constexpr std::size_t kPartChars = 120;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  o.structText = vexo::FromUtf8(all.str());
  o.structParts.clear();
  for (std::size_t at = 0; at < o.structText.size(); at += kPartChars)
    o.structParts.push_back(o.structText.substr(at, kPartChars));
  if (o.structParts.empty()) o.structParts.emplace_back();
  return true;
}

// The key as the first word of the file, so that no command line shows it.
bool ReadKeyFile(const std::string& file, Options& o) {
  std::ifstream in(file);
  return static_cast<bool>(in >> o.key);
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--many" || k == "--park-statist") {
      (k == "--many" ? o.many : o.parkStatist) = true;
      --i;
      continue;
    }
    if (k == "--script" || k == "--data") {
      (k == "--script" ? o.script : o.data) = true;
      --i;
      continue;
    }
    if (k == "--sql-silent" || k == "--sql-bad-row") {
      (k == "--sql-silent" ? o.sqlSilent : o.sqlBadRow) = true;
      --i;
      continue;
    }
    if (k == "--serve" || k == "--silent" || k == "--reverse") {
      (k == "--serve" ? o.serve : k == "--silent" ? o.silent : o.reverse) = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string v = argv[i + 1];
    if (k == "--key")
      o.key = v;
    else if (k == "--key-file") {
      if (!ReadKeyFile(v, o)) return false;
    } else if (k == "--port")
      o.port = static_cast<std::uint16_t>(std::strtoul(v.c_str(), nullptr, 10));
    else if (k == "--data-port")
      o.dataPort = static_cast<std::uint16_t>(std::strtoul(v.c_str(), nullptr, 10));
    else if (k == "--working")
      o.working = std::atoi(v.c_str());
    else if (k == "--working-ms")
      o.workingMs = std::atoi(v.c_str());
    else if (k == "--config-parts")
      o.configParts = std::atoi(v.c_str());
    else if (k == "--omit")
      o.omit = std::atoi(v.c_str());
    else if (k == "--refuse")
      o.refuse = static_cast<std::uint8_t>(std::atoi(v.c_str()));
    else if (k == "--user") {
      if (!SplitUser(v, o)) return false;
    } else if (k == "--user-file") {
      std::ifstream in(v);
      std::string line;
      if (!std::getline(in, line) || !SplitUser(line, o)) return false;
    } else if (k == "--user-key-file") {
      std::ifstream in(v);
      if (!(in >> o.userKey) || o.userKey.size() != 32) return false;
    } else if (k == "--drop")
      o.drop = std::atof(v.c_str());
    else if (k == "--dup")
      o.dup = std::atof(v.c_str());
    else if (k == "--delay")
      o.delay = std::atof(v.c_str());
    else if (k == "--delay-ms")
      o.delayMs = std::atoi(v.c_str());
    else if (k == "--seed")
      o.seed = static_cast<unsigned>(std::atoi(v.c_str()));
    else if (k == "--tick-ms")
      o.tickMs = std::atoi(v.c_str());
    else if (k == "--timeout")
      o.timeout = std::atoi(v.c_str());
    else if (k == "--tool")
      o.toolPort = std::atoi(v.c_str());
    else if (k == "--unit")
      o.unit = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    else if (k == "--lifts")
      o.lifts = static_cast<std::uint16_t>(std::strtoul(v.c_str(), nullptr, 0));
    else if (k == "--ident")
      o.ident = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
    else if (k == "--flags")
      o.flags |= static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
    else if (k == "--features")
      o.flags |= static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
    else if (k == "--bias")
      o.bias = static_cast<std::int32_t>(std::strtol(v.c_str(), nullptr, 0));
    else if (k == "--rights") {
      if (!SplitRights(v, o)) return false;
    } else if (k == "--struct") {
      if (!ReadStruct(v, o)) return false;
    } else if (k == "--save-dir") {
      o.saveDir = v;
    } else if (k == "--journal") {
      o.journal = v;
    } else if (k == "--console-events") {
      o.consoleEvents = v;
    } else if (k == "--checkpoints") {
      o.checkpoints = v;
    } else if (k == "--conversations") {
      o.conversations = std::atoi(v.c_str());
    } else if (k == "--unit-knob") {
      o.unitKnobs.push_back(v);
    } else if (k == "--sql") {
      o.sql = v;
    } else if (k == "--sql-password-file") {
      // The child psql finds it in its environment; no command line shows it.
      std::ifstream in(v);
      std::string password;
      if (!(in >> password)) return false;
      ::setenv("PGPASSWORD", password.c_str(), 1);
    } else if (k == "--sql-db") {
      o.sqlDb = v;
    } else if (k == "--sql-role") {
      o.sqlRole = v;
    } else if (k == "--sql-refuse") {
      o.sqlRefuse = v;
    } else if (k == "--sql-lose") {
      o.sqlLose = std::atoi(v.c_str());
    } else if (k == "--sql-working") {
      o.sqlWorking = std::atoi(v.c_str());
    } else
      return false;
  }
  if (!o.structParts.empty()) o.configParts = static_cast<int>(o.structParts.size());
  // A message numbers at most 65,535 parts: a longer structure goes only by the data port, and
  // its configuration request is left unanswered.
  const int maxParts = o.structParts.empty() ? 1000 : o.data ? std::numeric_limits<int>::max() : 65535;
  return (o.key.size() == 32 || o.toolPort > 0) && o.tickMs > 0 && o.timeout > 0 && o.configParts >= 1 &&
         o.configParts <= maxParts;
}

#include "DispPeerScript.inc"
#include "DispPeerUnits.inc"
#include "DispPeerVoice.inc"
#include "DispPeerSql.inc"
#include "DispPeerConversations.inc"

// One line of stdin without its newline, read a buffer at a time: std::getline on a synchronised
// std::cin reads a character per call, which held the simulated server below 50,000 events a
// second. std::cin has no buffer of its own while synchronised, so nothing read before is lost.
bool StdinLine(std::string& line) {
  static char* buffer = nullptr;
  static std::size_t size = 0;
  const ssize_t n = ::getline(&buffer, &size, stdin);
  if (n < 0) return false;
  line.assign(buffer, static_cast<std::size_t>(n));
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::cerr << "usage: peer_DispPeer --key <32 hex digits> [options]\n";
    return 2;
  }
  for (const std::string& knob : o.unitKnobs)
    if (!UnitCommand(knob)) {
      std::cerr << "no such unit knob: " << knob << "\n";
      return 2;
    }
  IdeaSchedule key{};
  if (o.toolPort) {
    const auto toolKey = vexo::ReadToolKeyFromStdin();
    if (!toolKey) {
      std::cerr << "no tool key on the first line of stdin\n";
      return 2;
    }
    IdeaSetKey(key, toolKey->data());
  } else {
    const CLinkKey k = CLinkKey::FromHexDigits(vexo::FromUtf8(o.key));
    IdeaSetKey(key, k.m_key.data());
  }
  g_many = o.many;
  Faults faults(o);
  vexo::SteadyTicks ticks(std::chrono::milliseconds(o.tickMs));
  PeerReceiver receiver(faults, ticks, key);
  receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
  receiver.m_localPort = o.port;
  try {
    receiver.Start();
  } catch (...) {
    std::cerr << "cannot bind\n";
    return 1;
  }
  std::printf("PORT %u\n", unsigned(receiver.BoundPort()));
  std::fflush(stdout);
  g_data.saveDir = o.saveDir;
  g_data.answer = [&receiver](const CDispMsg& m) { receiver.PutAll(m); };
  if (o.data && !StartDataPort(key, o.dataPort)) {
    std::cerr << "cannot listen\n";
    return 1;
  }
  if (o.data && !o.structParts.empty()) SetDataText(1, vexo::ToUtf16(o.structText));

  PeerLink* tool = nullptr;
  if (o.toolPort) {
    tool = receiver.Open(vexo::SockAddrV4::Loopback().NetworkOrder(), static_cast<std::uint16_t>(o.toolPort));
  }
  std::thread stdinWatch([&] {
    if (tool) {
      for (std::string line; StdinLine(line);) {
        CDispMsg m;
        if (ToolData(line, o.unit, m)) tool->Put(m);
      }
    } else if (o.script) {
      StartAnswerFlusher();
      for (std::string line; StdinLine(line);)
        if (!Command(line, receiver)) std::fprintf(stderr, "bad command: %s\n", line.c_str());
      FlushAnswers();
    } else {
      char buf[64];
      while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
      }
    }
    receiver.m_done.Set();
  });
  stdinWatch.detach();
  receiver.m_done.Wait(std::chrono::seconds(o.timeout));

  int received = 0, dups = 0, unordered = 0, answered = 0;
  const std::vector<PeerLink*> links = receiver.Links();
  for (PeerLink* link : links) link->Stop();
  receiver.Stop();  // the receiving thread, which counts, has ended
  for (PeerLink* link : links) {
    received += link->m_received;
    dups += link->m_dups;
    unordered += link->m_unordered;
    answered += link->m_answered;
  }
  std::printf("STATS received=%d dup=%d unordered=%d answered=%d\n", received, dups, unordered, answered);
  std::fflush(stdout);
  std::_Exit(0);  // the stdin watcher may still sit in read()
}
