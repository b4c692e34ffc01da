/*
 * Runs the console's end of the remote link. Handling splits each incoming frame into messages and
 * turns them into queued input events, posted window messages or calls on the interfaces given to
 * SetEnv, which therefore has to be called before the link starts. For a streamed request,
 * RunStream arms the shared state and sends the request, OnRecord collects the answers on the
 * receiving thread, and WaitStream sleeps on the signal between them. A rights message starts a
 * refresh: a pool thread fetches the lifts' states as text, and ApplyStatus picks that text up on
 * the GUI thread.
 */
#include "console/model/RootMembers.h"

#include <algorithm>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/errors/ErrorXML.h"
#include "console/model/ConsoleShell.h"
#include "console/model/MesDisp.h"
#include "console/model/Root.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint8_t kTypePacket = 8, kTypeToolData = 46, kTypeRefresh = 9;
constexpr std::uint32_t kKindProfile = 13, kKindRefused = 14;
constexpr std::uint32_t kRefusedOtherAdmin = 1;
// Three bytes before the fields, four of unit and one of count: 3 + 4 + 1 = 8, the shortest
// message OnToolData can read.
constexpr std::size_t kMinToolData = 8;

CDispMsg Empty(std::uint8_t type) {
  CDispMsg m;
  m.Begin(type);
  return m;
}

}  // namespace

// The main log as the TCP transfers write into it.
class CSendRemoteDisp::ShellLog : public vexo::DataLog {
 public:
  explicit ShellLog(vexo::ConsoleShell& shell) : m_shell(shell) {}
  void PutErr(const std::wstring& text, std::uint32_t code, bool show) override {
    m_shell.PutErr(text, code, show);
  }
  void Put(const std::wstring& text) override { m_shell.Put(text); }

 private:
  // Held by reference, so the shell has to outlive the log and every transfer that writes to it.
  vexo::ConsoleShell& m_shell;
};

CSendRemoteDisp::CSendRemoteDisp(CRoot& root) : CSendDisp(0, 0, 2), m_root(root) {}

// Stop runs here while the members still exist, because a queued Refresh works on this object
// through its captured pointer.
CSendRemoteDisp::~CSendRemoteDisp() { Stop(); }

void CSendRemoteDisp::SetEnv(const vexo::RemoteLinkEnv& env) {
  m_env = env;
  // WaitStream dereferences m_env.pump without a check, so a blocking pump stands in when the
  // caller gives none. The base class is handed a pump only when the caller supplied one.
  if (!m_env.pump) m_env.pump = std::make_shared<vexo::BlockingPump>();
  m_log = env.shell ? std::make_unique<ShellLog>(*env.shell) : nullptr;
  if (env.pump) SetPump(env.pump);
  SetDisplay(env.display);
}

void CSendRemoteDisp::LogSent(std::uint32_t address, std::uint32_t port, const CPackDisp& frame) {
  if (m_env.packets) m_env.packets->PutPacket(address, port, 2, frame.Bytes());
}

void CSendRemoteDisp::LogRecv(std::uint32_t address, std::uint32_t port, const CPackDisp& frame) {
  // Counted even without a packet log: SendKeepAlive and DroppedCount compare this number to learn
  // whether the server has answered.
  ++m_framesIn;
  if (m_env.packets) m_env.packets->PutPacket(address, port, 1, frame.Bytes());
}

void CSendRemoteDisp::Log(const std::wstring& text) { m_root.Message(text, false); }

void CSendRemoteDisp::ReportError(const std::wstring& text, std::uint32_t code) {
  m_root.MessageF(text, code, true);
}

int CSendRemoteDisp::Send(const std::uint8_t* data, std::size_t length, std::uint32_t address,
                          std::uint32_t port) {
  // Stamped before the cancel check, so a frame swallowed by a cancelled connect also moves
  // LastSendTime.
  m_lastSend = (m_env.now ? m_env.now() : vexo::OleDate::Now()).Value();
  // A connect being cancelled sends nothing more, and nothing of it counts as lost.
  if (m_env.console && m_env.console->ConnectCancelling()) return static_cast<int>(length);
  // The link has no socket of its own here; the datagram leaves through the root's receiver, so
  // answers come back to that same socket.
  return m_root.m_receiver.Send(data, length, address, port);
}

void CSendRemoteDisp::SendKeepAlive() {
  const std::uint64_t seen = m_framesIn.load();
  // If frames came in since the last keep-alive, the count restarts before this one is added. With
  // 5 frames seen both times, one unanswered becomes two; with 5 then 6, it goes to zero and this
  // keep-alive makes it one.
  if (seen != m_framesAtKeepAlive.exchange(seen)) m_unanswered = 0;
  ++m_unanswered;
  Put(CDispMsg{});
}

int CSendRemoteDisp::DroppedCount() const {
  // A frame newer than the last keep-alive hides the count at once, without resetting it; the
  // reset itself waits for the next SendKeepAlive.
  const int unanswered = m_framesIn.load() != m_framesAtKeepAlive.load() ? 0 : m_unanswered.load();
  return LostCount() + unanswered;
}

void CSendRemoteDisp::Lost(std::uint32_t, std::uint32_t) {
  if (m_env.gui) m_env.gui->Post(vexo::kMsgLinkEnded, vexo::kLostSilent, 0);
  m_root.Message(L"VEXO_CLR_CONNECT 2", false);
}

// An empty prefix hands over to the base rule and leaves m_user, m_profile and m_passwordDigest as
// they were. Otherwise the key is derived from the prefix joined to the user, the profile, and the
// digest in place of the password itself.
bool CSendRemoteDisp::SetKey(const std::wstring& prefix, const std::wstring& user,
                             const std::wstring& password, const std::wstring& profile) {
  if (prefix.empty()) return CSendDisp::SetKey(user, password, profile);
  try {
    std::lock_guard lock(m_keyMutex);
    m_user = user;
    m_profile = profile;
    m_passwordDigest = Md5Hex(password);
    std::array<std::uint8_t, 16> key{};
    DeriveKey4(key, prefix + user, profile, m_passwordDigest, L"");
    IdeaSchedule schedule{};
    IdeaSetKey(schedule, key.data());
    // Installed last, so a derivation that throws leaves the schedule in use untouched.
    SetSchedule(schedule);
  } catch (const ErrorXML& e) {
    // Code 0 marks an error that is only text and goes to the log; any other code is reported
    // together with its number.
    e.Code() == 0 ? Log(e.Text()) : ReportError(e.Text(), e.Code());
    return false;
  }
  return true;
}

void CSendRemoteDisp::Stop() {
  vexo::WorkHandle refresh;
  {
    std::lock_guard lock(m_refreshMutex);
    // Only the handle is copied under the lock. Refresh takes the same mutex to store its text, so
    // waiting while holding it could block both sides for good.
    refresh = m_refresh;
  }
  // The wait comes before the base Stop because Refresh still sends a message through the link at
  // its end.
  refresh.Wait();
  CSendDisp::Stop();
}

// ---- the server's messages (the receiving thread)

void CSendRemoteDisp::Handling(CPackDisp& frame) {
  // When this hook is set it takes the whole frame, and none of the handlers below run.
  if (m_env.handling) return m_env.handling(frame);
  // Nothing is handled before the console is wired, nor while it closes.
  if (!m_env.console || m_env.state->Closing()) return;
  CDispMsg m;
  // One frame may carry several messages; they are handled in the order they stand in it.
  while (frame.NextMes(m)) {
    switch (m.Type()) {
      case CDispMsg::kTypeEvent:
        OnEvent(m);
        break;
      case kTypePacket:
        OnPacket(m);
        break;
      case CDispMsg::kTypeClose:
        // Set before the post, so the flag already stands when the GUI thread gets the message.
        m_env.console->SetServerEnded();
        m_env.gui->Post(vexo::kMsgLinkEnded, vexo::kLostEnded, 0);
        m_root.Message(L"VEXO_CLR_CONNECT 3", false);
        break;
      case CDispMsg::kTypeRights:
        OnRights(m);
        break;
      case CDispMsg::kTypeStatist:
        OnRecord(Stream::Statist, m);
        break;
      case CDispMsg::kTypeErr:
        OnRecord(Stream::Err, m);
        break;
      case CDispMsg::kTypeVoiceRecord:
        OnRecord(Stream::Voice, m);
        break;
      case kTypeToolData:
        OnToolData(m);
        break;
      case CDispMsg::kTypeVoice:
        OnVoice(m);
        break;
      // A type not listed here is passed over without being counted as malformed.
      default:
        break;
    }
  }
}

// Counts the messages that may each put one item into the input queue, an upper bound since
// OnEvent and OnPacket can still turn one away. It reads a copy, so the frame's own cursor stays
// where Handling expects it.
std::size_t CSendRemoteDisp::Takes(const CPackDisp& frame) {
  CPackDisp copy = frame;
  copy.m_cursor = 4;
  std::size_t n = 0;
  CDispMsg m;
  while (copy.NextMes(m)) n += m.Type() == CDispMsg::kTypeEvent || m.Type() == kTypePacket;
  return n;
}

// Without a queue there is nothing to fill, so the answer is yes.
bool CSendRemoteDisp::HasRoom(std::size_t items) { return !m_env.queue || m_env.queue->HasRoom(items); }

void CSendRemoteDisp::OnEvent(CDispMsg& m) {
  CDispMsg::Event e;
  if (!m.ParseEvent(e)) return Dropped(m);
  if (e.id != 0 || e.key == 0) return;  // not a record of the server's journal
  vexo::InputEvent in;
  // Kind 0 marks a journal record in the queue. OnPacket discards packets of kind 0, so the two
  // cannot be mixed up.
  in.kind = 0;
  in.key = static_cast<std::int64_t>(e.key);
  // The event's id carries the lift; e.id is known to be 0 at this point.
  in.id = e.lift;
  in.time = e.time;
  in.faultBits = e.faults;
  in.fields = {e.b4, e.w1, e.n1, e.b3, e.b2};
  in.text = e.text;
  in.origin = e.b1;
  m_env.queue->Put(in);
}

void CSendRemoteDisp::Dropped(const CDispMsg& m) {
  // One line for the first and then for every tenfold count: a broken server is seen in the log
  // without flooding it.
  const std::uint64_t n = ++m_dropped;
  // Finds the first power of ten not below n. For n = 10 the mark is 10 and the line is written;
  // for n = 11 it is 100 and nothing is written.
  std::uint64_t mark = 1;
  while (mark < n) mark *= 10;
  if (mark == n)
    m_root.Message(vexo::Format(L"CSendRemoteDisp: malformed message type %d dropped (%u so far)",
                                static_cast<int>(m.Type()), static_cast<unsigned>(n)),
                   false);
}

// Fields from byte 3 on: a 32-bit kind, a 32-bit id, a one-byte count, then that many bytes.
void CSendRemoteDisp::OnPacket(CDispMsg& m) {
  m.SetCursor(3);
  const auto kind = m.GetU32();
  const auto id = m.GetU32();
  const auto count = m.GetU8();
  // The count is the sender's claim, so it is checked against what is left before any buffer is
  // sized or read. A count of zero is valid and gives an empty body.
  if (!kind || !id || !count || *count > m.Remaining()) return Dropped(m);
  std::vector<std::uint8_t> bytes(*count);
  m.GetBytes(bytes.data(), bytes.size());
  if (*kind == 0) return;
  if (*kind == kKindProfile) {
    // The packet's id travels on as the result's first parameter; its bytes are not used.
    m_env.gui->Post(vexo::kMsgProfileResult, *id, 0);
    return;
  }
  if (*kind == kKindRefused) {
    std::wstring text;
    if (*id == kRefusedOtherAdmin) {
      text = L"Уже работает другой администратор";
      // The bytes, when present, are UTF-8 text added after a dash; without them the plain
      // sentence stands alone.
      if (!bytes.empty()) {
        std::wstring who = vexo::FromUtf8(std::string(bytes.begin(), bytes.end()));
        if (who.size() > kMaxRefusalChars) who.resize(kMaxRefusalChars);
        text += L" - " + who;
      }
    } else {
      text = vexo::Format(L"Ошибка при подключении, код ошибки %d", static_cast<int>(*id));
    }
    m_env.shell->Put(text);
    m_env.console->PostToConnectDialog(vexo::kMsgConnectPress);
    m_env.shell->ErrorBox(text);
    return;
  }
  vexo::InputEvent in;
  in.kind = *kind;
  in.id = *id;
  // A longer body is cut to kMaxBody, and param holds the length kept, not the length sent.
  const std::size_t n = std::min(bytes.size(), vexo::InputEvent::kMaxBody);
  in.param = static_cast<std::uint32_t>(n);
  in.body.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  m_env.queue->Put(in);
}

// Reads two 32-bit masks, a third as four bytes, six bytes that are skipped, then a counted list
// of further masks. Each return inside a cut field stores what was read and ends the method, so
// such a message starts neither the subscriptions nor the refresh.
void CSendRemoteDisp::OnRights(CDispMsg& m) {
  std::array<std::uint32_t, CDispMsg::kMaxRights> rights{};
  // Every field read so far is stored, even when the message is cut short after it.
  const auto store = [&] { m_env.console->SetRights(rights); };
  m.SetCursor(3);
  const auto r0 = m.GetU32();
  if (!r0) return store();
  rights[0] = *r0;
  const auto r1 = m.GetU32();
  if (!r1) return store();
  rights[1] = *r1;
  std::uint8_t third[4];
  if (!m.GetBytes(third, 4)) return store();
  // Low byte first: the bytes 01 02 00 00 give 0x0201, which is 513.
  rights[2] = std::uint32_t(third[0]) | (std::uint32_t(third[1]) << 8) | (std::uint32_t(third[2]) << 16) |
              (std::uint32_t(third[3]) << 24);
  // Read only to move the cursor over six bytes to the count.
  if (!m.GetU16() || !m.GetU32()) return store();
  // A message that ends before the count carries no further masks.
  if (const auto n = m.GetU8()) {
    // Three slots are already taken, so a larger count is cut to the remaining ones instead of
    // writing past the array.
    const std::size_t take = std::min<std::size_t>(*n, CDispMsg::kMaxRights - 3);
    for (std::size_t i = 0; i < take; ++i) {
      const auto v = m.GetU32();
      if (!v) return store();
      rights[3 + i] = *v;
    }
  }
  store();
  // The requests below need a loaded structure, and an administrator console does not make them.
  if (!m_root.m_structLoaded || (m_env.state->ModeWord() & vexo::kModeAdministrator)) return;
  CDispMsg param;
  param.Begin(CDispMsg::kTypeParamReq);
  param.PutString(L"");
  param.PutU8(2);
  Put(param);
  for (const std::uint32_t unit : m_env.console->ToolDialogUnits()) {
    // Caught inside the loop, so a unit that fails is reported while the others, and the refresh
    // after them, still go ahead.
    try {
      m_env.console->SubscripMsg(unit, 1);
    } catch (const ErrorXML& e) {
      m_env.shell->PutErr(e.Text(), e.Code(), true);
    }
  }
  StartRefresh();
}

// Unlike OnPacket, a message that does not fit its own count is passed by here without a log line.
void CSendRemoteDisp::OnToolData(CDispMsg& m) {
  if (m.Length() < kMinToolData) return;
  m.SetCursor(3);
  const auto unit = m.GetU32();
  const auto count = m.GetU8();
  if (!unit || !count || *count > m.Remaining()) return;
  std::vector<std::uint8_t> bytes(*count);
  m.GetBytes(bytes.data(), bytes.size());
  CPackLU packet;
  // Cut to what a CPackLU can hold before it goes to both receivers, which get the same packet.
  packet.FromBytes(std::span(bytes.data(), std::min(bytes.size(), CPackLU::kMaxLen)));
  m_env.tools->DispatchPacket(*unit, packet);
  m_env.toolPort->ForwardToLU(*unit, packet);
}

void CSendRemoteDisp::OnVoice(CDispMsg& m) {
  CDispMsg::Voice v;
  if (!m.ParseVoice(v)) return;
  vexo::RemoteVoice& voice = *m_env.voice;
  const auto toDevice = [&] {
    // The serial device is offered the frame first; the card gets it only when SerialFrame returns
    // false.
    if (!voice.SerialFrame(v.lift, v.data)) voice.CardFrame(v.lift, v.data);
  };
  if (v.shortForm) {
    // The short form carries no link to compare, so its size is the test: kind 0 with exactly
    // kVoiceBytes goes to the device.
    if (v.kind == 0 && v.data.size() == CDispMsg::kVoiceBytes) toDevice();
    return;
  }
  const bool ours = std::equal(v.link.begin(), v.link.end(), m_root.m_voiceGuid.begin());
  if (v.kind == 0) {
    // A running playback comes first, then a running save, and both take the frame whatever its
    // link. Only with neither active does the link's identifier decide.
    if (voice.PlayRunning()) {
      voice.PlayFrame(v.data);
    } else if (voice.SaveRunning()) {
      voice.SaveFrame(v.data);
    } else if (ours) {
      toDevice();
    }
  } else if (v.kind == 1) {
    if (voice.PlayRunning()) {
      // An empty frame tells the player, as it does the saver below, that the conversation is
      // over.
      voice.PlayFrame({});
    } else if (voice.SaveRunning()) {
      voice.SaveFrame({});
    } else if (ours) {
      voice.VoiceEnded();
    }
  }
}

// ---- streamed requests

void CSendRemoteDisp::OnRecord(Stream kind, CDispMsg& m) {
  std::lock_guard lock(m_streamMutex);
  // Records arriving after the request ended, or for another kind of request, stop here and cannot
  // disturb the map.
  if (m_active != kind) return;
  if (kind == Stream::Voice) {
    CDispMsg::VoiceRecord r;
    if (!m.ParseVoiceRecord(r)) return;
    // A record with an id is a list entry; id 0 is the end marker and completes the request.
    if (r.id != 0) {
      m_records[r.id] = m;
    } else {
      m_complete = true;
      m_streamSignal.SetReply();
    }
    m_streamSignal.SetPart();
    return;
  }
  std::uint32_t index = 0, lift = 0;
  if (kind == Stream::Statist) {
    CDispMsg::Statist r;
    if (!m.ParseStatist(r)) return;
    index = r.id;
    lift = r.lift;
  } else {
    CDispMsg::ErrRecord r;
    if (!m.ParseErr(r)) return;
    index = r.id;
    lift = r.lift;
  }
  // A late answer to an earlier request for another lift would otherwise mix into this list.
  if (lift != m_requestLift) return;
  // A repeated index replaces its entry, so the map's size counts distinct records.
  m_records[index] = m;
  if (m_target) m_target->Post(vexo::kMsgRecord, index, static_cast<std::intptr_t>(m_lastIndex));
  const auto whole = [&] {
    // Keys are distinct and sorted, so starting at 1 and ending at the size means no gaps: 1, 2, 3
    // passes, while 1, 3 ends at 3 with a size of 2 and fails.
    return !m_records.empty() && m_records.begin()->first == 1 &&
           m_records.rbegin()->first == m_records.size();
  };
  if (m_complete) {
    if (whole()) m_streamSignal.SetReply();
  } else if (index == m_lastIndex) {
    // Means that the last index has arrived, not that the list is whole. From now on each new
    // record is tested for having closed the final gap.
    m_complete = true;
    bool missing = false;
    std::uint32_t previous = 0;
    for (const auto& [at, record] : m_records) {
      // Asks again for each index skipped. With records 1, 4 and 5 and a last index of 5, it
      // requests 2 and 3, and the reply waits until both have come.
      for (std::uint32_t k = previous + 1; k < at; ++k) {
        CDispMsg again;
        kind == Stream::Statist ? again.MakeStatistReq({k, m_requestLift})
                                : again.MakeErrReq({k, m_requestLift});
        Put(again);
        missing = true;
      }
      previous = at;
    }
    if (!missing) m_streamSignal.SetReply();
  }
  // Set for each accepted record, so that WaitStream begins a new period.
  m_streamSignal.SetPart();
}

// The limit applies to the silence between records, not to the whole list, so a long list may take
// many periods.
bool CSendRemoteDisp::WaitStream() {
  const vexo::AnswerWait how{.which = vexo::ReplySignal::kReply | vexo::ReplySignal::kPart,
                             .period = std::chrono::milliseconds(kStreamPeriodMs)};
  for (;;) {
    switch (vexo::WaitAnswer(*m_env.pump, m_streamSignal, how)) {
      case vexo::Answer::Reply:
        return true;
      case vexo::Answer::Part:
        continue;  // a record: a new period
      default:
        return false;
    }
  }
}

void CSendRemoteDisp::RunStream(Stream kind, std::uint8_t, const CDispMsg& request, std::uint32_t lift,
                                std::uint32_t last, vexo::IMessageSink* target, const wchar_t* failure) {
  {
    // Everything is armed in one locked step before the request goes out; otherwise a quick first
    // record would meet the old state and be thrown away.
    std::lock_guard lock(m_streamMutex);
    m_requestLift = lift;
    m_lastIndex = last;
    m_target = target;
    m_records.clear();
    m_complete = false;
    // Signals left from an earlier request are cleared, or WaitStream could return at once with an
    // empty list.
    m_streamSignal.ResetReply();
    m_streamSignal.Take(vexo::ReplySignal::kPart);
    m_active = kind;
  }
  bool done = false;
  try {
    Put(request);
    done = WaitStream();
  } catch (...) {
    // Disarmed before the exception leaves, so the receiving thread no longer posts to a target
    // the caller may destroy.
    std::lock_guard lock(m_streamMutex);
    m_active = Stream::None;
    m_target = nullptr;
    throw;
  }
  bool complete = false;
  {
    // From here on the receiving thread leaves the request alone.
    std::lock_guard lock(m_streamMutex);
    m_active = Stream::None;
    m_target = nullptr;
    complete = m_complete;
  }
  // Both are needed: if the last record came but a gap was not filled in time, complete is true
  // and done is false, and the request fails. The records stay readable through Records.
  if (!done || !complete) throw ErrorXML(failure, 0);
}

void CSendRemoteDisp::RequestStatist(std::uint32_t lift, std::uint32_t last, vexo::IMessageSink* target) {
  CDispMsg m;
  // Index 0 asks for the list itself; OnRecord repeats the request with a real index to fetch a
  // single missing record.
  m.MakeStatistReq({0, lift});
  RunStream(Stream::Statist, CDispMsg::kTypeStatistReq, m, lift, last, target, L"Статистика не получена");
}

void CSendRemoteDisp::RequestErr(std::uint32_t lift, std::uint32_t last, vexo::IMessageSink* target) {
  CDispMsg m;
  m.MakeErrReq({0, lift});
  RunStream(Stream::Err, CDispMsg::kTypeErrReq, m, lift, last, target, L"Статистика не получена");
}

void CSendRemoteDisp::RequestVoiceList(const vexo::OleDate& from, const vexo::OleDate& to, std::uint32_t lift,
                                       std::uint32_t, vexo::IMessageSink* target) {
  CDispMsg m;
  m.MakeVoiceListReq(from, to, lift);
  // The headers that came go into the root's table even when the list stayed incomplete.
  const auto keep = [this] {
    // Records returns a copy, so the root's table is filled without holding m_streamMutex; an id
    // already there is overwritten.
    for (auto& [id, header] : Records()) m_root.m_mapAnswers[id] = header;
  };
  try {
    // The last index is unknown for conversations and passed as 0; the end comes from the record
    // with id 0 instead.
    RunStream(Stream::Voice, CDispMsg::kTypeVoiceListReq, m, lift, 0, target,
              L"Список переговоров не получен");
  } catch (...) {
    keep();
    throw;
  }
  keep();
}

std::map<std::uint32_t, CDispMsg> CSendRemoteDisp::Records() {
  std::lock_guard lock(m_streamMutex);
  return m_records;
}

// ---- TCP texts and the refresh

vexo::DataTransferEnv CSendRemoteDisp::DataEnv(std::shared_ptr<vexo::MessagePump> pump) {
  return {m_log.get(), m_env.display, std::move(pump)};
}

bool CSendRemoteDisp::SendText(const std::wstring& text, std::uint8_t kind, std::uint32_t id) {
  const std::u16string units = vexo::ToUtf16(text);
  std::vector<std::uint8_t> bytes(units.size() * 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Each unit goes out low byte first: U+0416 becomes 16 04.
    bytes[2 * i] = static_cast<std::uint8_t>(units[i]);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
  }
  // The transfer goes to the link's own peer address but to the root's separate data port.
  CSendData send(*this, vexo::SockAddrV4::FromNetworkOrder(PeerAddress(), m_root.m_dataPort),
                 DataEnv(m_env.pump));
  return send.SendData(bytes, kind, id);
}

std::wstring CSendRemoteDisp::GetText(std::uint8_t kind, std::shared_ptr<vexo::MessagePump> pump) {
  CReceiveData receive(*this, vexo::SockAddrV4::FromNetworkOrder(PeerAddress(), m_root.m_dataPort),
                       DataEnv(std::move(pump)));
  return receive.GetData(kind);
}

void CSendRemoteDisp::StartRefresh() {
  std::lock_guard lock(m_refreshMutex);
  if (m_refreshRunning) return;  // its end asks the server again anyway
  // Running before it is queued, so that Stop cannot miss it.
  m_refreshRunning = true;
  m_refresh = vexo::ThreadPool::Global().Queue([this] { Refresh(); }, vexo::ThreadPool::Kind::LongRunning);
  // With no work item, Refresh will not run, so its closing message is sent from here and the flag
  // is cleared to let a later start through.
  if (!m_refresh.Valid()) {
    m_refreshRunning = false;
    Put(Empty(kTypeRefresh));
    m_env.shell->PutErr(L"::QueueUserWorkItem(CSendRemoteDisp::Refresh)", 0xFFFFFFFF, true);
  }
}

void CSendRemoteDisp::Refresh() {
  try {
    // Without a data port nothing is fetched, but the closing message below is still sent.
    if (m_root.m_dataPort != 0) {
      // A pool thread has no messages to dispatch: it blocks while it waits.
      std::wstring text = GetText(2, nullptr);
      if (!text.empty()) {
        {
          // The lock covers only the hand-over, not the transfer. A text not yet applied is
          // replaced by the newer one.
          std::lock_guard lock(m_refreshMutex);
          m_statusText = std::move(text);
        }
        m_env.gui->Post(vexo::kMsgApplyStatus, 0, 0);
      }
    }
  } catch (const ErrorXML& e) {
    m_env.shell->PutErr(e.Text(), e.Code(), true);
  }
  Put(Empty(kTypeRefresh));
  // Cleared after the message is sent, so a StartRefresh that arrives before this point does not
  // queue a second run.
  m_refreshRunning = false;
}

void CSendRemoteDisp::ApplyStatus() {
  std::wstring text;
  {
    std::lock_guard lock(m_refreshMutex);
    // The swap leaves the stored text empty, so a second posted message finds nothing to apply,
    // and the parsing below runs without the lock.
    text.swap(m_statusText);
  }
  if (text.empty()) return;
  CMesDisp::ttdGetStatus(m_root, text, m_env);
  if (m_env.console->RestoreDefer()) m_env.gui->Post(vexo::kMsgReloadMarks, 0, 0);
  m_env.gui->Post(vexo::kMsgRelayout, 0, 0);
}

// ---- the receiver

void CReceivRemoteDisp::Lock(vexo::Event& event, const wchar_t*) { event.Wait(); }

void CReceivRemoteDisp::Log(const std::wstring& text) { m_root.Message(text, false); }

void CReceivRemoteDisp::ReportError(const std::wstring& text, std::uint32_t code) {
  m_root.MessageF(text, code, true);
}

CSendDisp* CReceivRemoteDisp::FindSender(std::uint32_t address, std::uint16_t port) {
  CSendDisp& sender = m_root.m_sender;
  return sender.PeerAddress() == address && sender.PeerPort() == port ? &sender : nullptr;
}

void CReceivRemoteDisp::Disconnect() {
  const auto a = vexo::SockAddrV4::FromNetworkOrder(m_root.m_sender.PeerAddress()).Octets();
  m_root.Message(vexo::Format(L"CReceivRemoteDisp::Disconnect(%03d.%03d.%03d.%03d, %05d)", int(a[0]),
                              int(a[1]), int(a[2]), int(a[3]), int(m_root.m_sender.PeerPort())),
                 false);
}
