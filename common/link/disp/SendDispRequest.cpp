// The synchronous requests of the dispatcher link sender, its waiter list and the treatment of
// received messages by type.
#include <algorithm>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/disp/SendDisp.h"
#include "common/link/disp/detail/LinkSync.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/errors/SystemError.h"
#include "platform/text/Format.h"

using vexo::ReplySignal;
using vexo::detail::EventLock;

namespace {

// Unlinks a record in every outcome of its request, exceptions from dispatched messages included.
class Linked {
 public:
  // The record joins the waiter list as this object is built, so a request creates it before
  // calling Put. A reply that comes back at once then already finds its waiter.
  Linked(CSendDisp& link, CWaitReply& record) : m_link(link), m_record(record) { m_link.AddWait(m_record); }
  ~Linked() { Release(); }
  // Removes the record at most once. GetConfiguration can therefore unlink early and the
  // destructor then does nothing.
  void Release() {
    if (m_linked) m_link.RemoveWait(m_record);
    m_linked = false;
  }

 private:
  CSendDisp& m_link;
  CWaitReply& m_record;
  bool m_linked = true;
};

// What a reply carries that names the waiter it is for; nothing set: every waiter of the kind.
struct WaiterKey {
  std::optional<std::uint32_t> id{};
  std::optional<std::uint32_t> key2{};
  std::optional<CDispMsg::Ident16> transfer{};

  // An unset field passes and a set one must be equal. A key with only id 7 fits records whose
  // m_id is 7, whatever their m_key2 and m_transfer hold.
  bool Fits(const CWaitReply& r) const {
    return (!id || r.m_id == *id) && (!key2 || r.m_key2 == *key2) && (!transfer || r.m_transfer == *transfer);
  }
};

// Reads the key from a copy of the reply; none when the reply does not parse, and then it is
// delivered to nobody.
using KeyOf = std::optional<WaiterKey> (*)(CDispMsg&);

std::optional<WaiterKey> AnyOfKind(CDispMsg&) { return WaiterKey{}; }

// The parser is a template argument, so each instance is a plain function that can stand in the
// table as a KeyOf pointer. T must have an id member. Only the id is used here; the requester
// parses its own copy of the reply again for the contents.
template <typename T, bool (CDispMsg::*Parse)(T&)>
std::optional<WaiterKey> ById(CDispMsg& m) {
  T v;
  if (!(m.*Parse)(v)) return std::nullopt;
  return WaiterKey{.id = v.id};
}

std::optional<WaiterKey> ErrById(CDispMsg& m) {
  CDispMsg::ErrRecord v;
  if (!m.ParseErr(v)) return std::nullopt;
  return WaiterKey{.id = v.id};
}

std::optional<WaiterKey> ByIdAndByte(CDispMsg& m) {
  CDispMsg::StatLUNode v;
  if (!m.ParseStatLUNode(v)) return std::nullopt;
  return WaiterKey{.id = v.id, .key2 = v.b1};
}

std::optional<WaiterKey> ByTransfer(CDispMsg& m) {
  CDispMsg::DataReply v;
  if (!m.ParseDataReply(v)) return std::nullopt;
  return WaiterKey{.transfer = v.transfer};
}

// The replies that complete one waiter each, with no state of their own to keep.
struct ReplyRoute {
  std::uint8_t type;
  std::uint32_t kind;
  KeyOf key;
};

using K = CWaitReply;
using M = CDispMsg;
// Ties a message type to the one waiter kind it completes and to the way its key is read. The
// search takes the first row for a type, so a second row for the same type would never be reached.
// Types that need more than a copy of the message are handled in the switch of Dispatch.
constexpr ReplyRoute kRoutes[] = {
    {M::kTypeParam, K::kParamConfig, AnyOfKind},
    {M::kTypeEvent, K::kEventLog, ById<M::Event, &M::ParseEvent>},
    {M::kTypeGroupErr, K::kGroupErr, ById<M::IdStatus, &M::ParseGroupErr>},
    {M::kTypeNextState, K::kNextState, ById<M::NextState, &M::ParseNextState>},
    {M::kTypeCarState, K::kStateCar, ById<M::CarState, &M::ParseCarState>},
    {M::kTypeJourOpened, K::kOpenLog, AnyOfKind},
    {M::kTypeUnitType, K::kTypLU, ById<M::IdText, &M::ParseUnitType>},
    {M::kTypeStatist, K::kStatist, ById<M::Statist, &M::ParseStatist>},
    {M::kTypeErr, K::kErr, ErrById},  // ParseErr takes a capacity too
    {M::kTypeStatParam, K::kParamStatist, ById<M::StatParam, &M::ParseStatParam>},
    {M::kTypeStatistOpened, K::kOpenStatist, AnyOfKind},
    {M::kTypeErrOpened, K::kOpenErr, AnyOfKind},
    {M::kTypeChangeUserReply, K::kChangeUser, AnyOfKind},
    {M::kTypeReconnectParam, K::kParamReconnect, AnyOfKind},
    {M::kTypeStatLUNode, K::kStatLUNode, ByIdAndByte},
    {M::kTypeLongTextAccepted, K::kProfil, AnyOfKind},
    {M::kTypeStructAccepted, K::kStruct, AnyOfKind},
    {M::kTypeDataReply, K::kGetData, ByTransfer},
};

// The pointer refers into the constant table and stays valid for the whole run; null means the
// type has no row.
const ReplyRoute* FindRoute(std::uint8_t type) {
  const auto it = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                               [type](const ReplyRoute& r) { return r.type == type; });
  return it == std::end(kRoutes) ? nullptr : &*it;
}

}  // namespace

std::shared_ptr<vexo::MessagePump> CSendDisp::MakeBlockingPump() {
  return std::make_shared<vexo::BlockingPump>();
}

void CSendDisp::ShowWait(int part, int last) {
  if (m_display) m_display->ShowWait(part, last);
}

void CSendDisp::AddWait(CWaitReply& record) {
  EventLock lock(*this, m_lockWaits, L"CSendDisp::AddWait");
  m_waits.push_back(&record);
  ++Requests();
}

// Dispatch walks the list under the same lock, so once this returns the receiving side can no
// longer reach the record. The requester may then read it without the lock, or let it go out of
// scope.
void CSendDisp::RemoveWait(CWaitReply& record) {
  EventLock lock(*this, m_lockWaits, L"CSendDisp::RemoveWait");
  std::erase(m_waits, &record);
  if (Requests() > 0) --Requests();
}

// Wakes every waiting request without an answer. The records stay in the list, since each
// requester removes its own. Setting the kind to kNone keeps later replies from matching them and
// tells GetConfiguration that its wait was cancelled.
void CSendDisp::CancelWaits() {
  EventLock lock(*this, m_lockWaits, L"CSendDisp::CancelWaits");
  for (CWaitReply* r : m_waits) {
    r->m_kind = CWaitReply::kNone;
    r->m_id = 0;
    r->m_key2 = 0;
    // An earlier "still working" must not keep a cancelled request waiting.
    r->m_reply.Clear();
    // Both events are set, so a request wakes whichever of the two it is waiting for.
    r->m_signal.SetReply();
    r->m_signal.SetPart();
  }
}

// Waits once, for at most allowedMs, and returns the ReplySignal bit that ended the wait. On 0 the
// reason is in rc; on success rc is left as the caller set it.
unsigned CSendDisp::WaitTurn(CWaitReply& record, unsigned which, int allowedMs, bool messages,
                             std::uint32_t& rc) {
  // Spinning is asked for only when the last measured answer came within kAnswerSpin. After a
  // slower one the spin time is zero.
  const auto spin = m_answerUs <= kAnswerSpin.count() ? kAnswerSpin : std::chrono::microseconds(0);
  const vexo::AnswerWait how{
      .which = which, .period = std::chrono::milliseconds(allowedMs), .messages = messages, .spin = spin};
  switch (vexo::WaitAnswer(*m_pump, record.m_signal, how)) {
    case vexo::Answer::Reply:
      return ReplySignal::kReply;
    case vexo::Answer::Part:
      return ReplySignal::kPart;
    case vexo::Answer::Quit:
      rc = kWaitQuit;
      return 0;
    case vexo::Answer::Timeout:
      rc = kWaitTimeout;
      return 0;
    case vexo::Answer::Failed:
      rc = kWaitFailed;
      return 0;
  }
  // Reached only if WaitAnswer returns a value outside the cases above; it counts as a failed
  // wait.
  rc = kWaitFailed;
  return 0;
}

// Each "still working" message starts a new turn with the full kReplyMs, so the limit applies to
// the silence between messages and not to the whole request. A return of 0 means the reply event
// ended the wait with something other than "still working". A cancelled record ends that way too,
// so callers still have to parse the reply.
std::uint32_t CSendDisp::WaitRenewed(CWaitReply& record, bool messages) {
  for (;;) {
    std::uint32_t rc = 0;
    if (!WaitTurn(record, ReplySignal::kReply, kReplyMs, messages, rc)) return rc;
    EventLock lock(*this, m_lockWaits, L"CSendDisp::WaitReply");
    if (record.m_reply.Type() != CDispMsg::kTypeWorking) return 0;
    // The reset happens under the lock that Dispatch holds while it sets the event. A real reply
    // therefore comes either before the type check above or after this reset, and its signal is
    // not lost.
    record.m_signal.ResetReply();
  }
}

std::uint32_t CSendDisp::WaitReply(CWaitReply& record) { return WaitRenewed(record, true); }

// Links the record, sends, waits and unlinks. On return the record is out of the list, which is
// why Ask can copy its reply without taking the lock.
std::uint32_t CSendDisp::Exchange(CWaitReply& record, const CDispMsg& request, bool messages) {
  Linked linked(*this, record);
  const auto sent = std::chrono::steady_clock::now();
  Put(request);
  const std::uint32_t rc = WaitRenewed(record, messages);
  // Only a wait that returned 0 updates the answer time, so a timeout does not influence the spin
  // choice in WaitTurn. The time measured includes any "still working" turns.
  if (rc == 0)
    m_answerUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent)
            .count();
  return rc;
}

// With made false, nothing is linked or sent. Every failure becomes the same exception with code
// 0, so a caller that needs the wait's own result has to use Exchange directly, as NextState does.
CDispMsg CSendDisp::Ask(CWaitReply& record, const CDispMsg& request, bool made, const wchar_t* failure,
                        bool messages) {
  if (!made || Exchange(record, request, messages) != 0) throw ErrorXML(failure, 0);
  return record.m_reply;
}

// The common path of most requests: make builds the message, Ask exchanges it and parse reads the
// copied reply. Any step that fails throws the same text. The parser must take just one argument,
// so Err, which also passes a capacity, does these steps itself.
template <typename T, typename Make>
T CSendDisp::AskParsed(CWaitReply& record, const Make& make, bool (CDispMsg::*parse)(T&),
                       const wchar_t* failure, bool messages) {
  CDispMsg req;
  const bool made = make(req);
  CDispMsg reply = Ask(record, req, made, failure, messages);
  T out{};
  if (!(reply.*parse)(out)) throw ErrorXML(failure, 0);
  return out;
}

CDispMsg::Param CSendDisp::GetParamConfig() {
  CWaitReply r(CWaitReply::kParamConfig);
  return AskParsed(
      r, [](CDispMsg& req) { return req.MakeParamReq(); }, &CDispMsg::ParseParam,
      L"Not receive param config");
}

CDispMsg::ReconnectParam CSendDisp::GetParamReconnect() {
  CWaitReply r(CWaitReply::kParamReconnect);
  return AskParsed(
      r, [](CDispMsg& req) { return req.MakeReconnectParamReq(); }, &CDispMsg::ParseReconnectParam,
      L"Not receive param reconnect");
}

// Collects a text that arrives in parts. Dispatch stores them in the record through Collect, and
// this loop only waits until the text is whole. Its result is in m_parts and not in m_reply, so it
// does not go through Exchange.
std::wstring CSendDisp::GetConfiguration() {
  constexpr wchar_t kFailure[] = L"Not receive configuration";
  CWaitReply r(CWaitReply::kConfiguration);
  CDispMsg req;
  if (!req.MakeConfigReq()) throw ErrorXML(kFailure, 0);
  Linked linked(*this, r);
  Put(req);
  for (;;) {
    std::uint32_t rc = 0;
    // The limit is per turn: each part that wakes the wait starts kConfigTurnMs afresh, so a long
    // text may take longer in total as long as parts keep coming.
    const unsigned got = WaitTurn(r, ReplySignal::kReply | ReplySignal::kPart, kConfigTurnMs, true, rc);
    if (got == 0) throw ErrorXML(kFailure, 0);
    if (got == ReplySignal::kPart) continue;  // a new turn
    EventLock lock(*this, m_lockWaits, L"CSendDisp::GetConfiguration");
    // Checked before completeness, because CancelWaits sets the reply event without the text being
    // whole.
    if (r.m_kind == CWaitReply::kNone) break;  // cancelled
    // "Still working" sets the reply event too: only a whole text ends the wait.
    if (r.m_complete && r.MissingParts().empty()) {
      // The lock must go first, since unlinking takes the same lock and would wait for itself.
      // After unlinking, the parts can be joined with no one else writing to them.
      lock.Release();
      linked.Release();
      return r.Joined();
    }
    r.m_signal.ResetReply();
  }
  throw ErrorXML(kFailure, 0);
}

std::uint32_t CSendDisp::GetGroupErr(std::uint32_t id) {
  CWaitReply r(CWaitReply::kGroupErr, id);
  const auto out = AskParsed(
      r, [&](CDispMsg& req) { return req.MakeGroupErrReq(id); }, &CDispMsg::ParseGroupErr,
      L"Not receive GroupErr");
  return out.status;
}

// Returns true when bit 0 of the flags is clear: flags 2 give true, flags 3 give false. The output
// is filled in both cases.
bool CSendDisp::NextState(std::uint32_t id, CDispMsg::NextState& out) {
  CWaitReply r(CWaitReply::kNextState, id);
  CDispMsg req;
  if (!req.MakeNextStateReq(id)) throw ErrorXML(L"Bad format NextState", 0);
  const std::uint32_t rc = Exchange(r, req);
  // Only a failed wait reports the system error; a timeout or a quit puts its rc into the message
  // text instead.
  if (rc == kWaitFailed) throw ErrorXML(L"Not receive NextSost", vexo::LastSystemError());
  if (rc != 0) throw ErrorXML(vexo::Format(L"Not receive NextSost rc=%u", rc), 0);
  if (!r.m_reply.ParseNextState(out)) throw ErrorXML(L"Bad format NextState", 0);
  return (out.flags & 1) == 0;
}

CDispMsg::CarState CSendDisp::StateCar(std::uint32_t id) {
  CWaitReply r(CWaitReply::kStateCar, id);
  return AskParsed(
      r, [&](CDispMsg& req) { return req.MakeCarStateReq(id); }, &CDispMsg::ParseCarState,
      L"Not receive StateCar");
}

namespace {

// Types 24, 34 and 39: the count, when the id says the selection is open.
std::uint32_t OpenedCount(CDispMsg& reply, bool (CDispMsg::*parse)(CDispMsg::Opened&), const wchar_t* failure,
                          std::size_t longerThan = 0) {
  CDispMsg::Opened out;
  // The length must exceed longerThan: with 10, a reply of 10 bytes is refused and one of 11 goes
  // on to the parser. A nonzero id is a refusal even when the reply parses.
  if (reply.Length() <= longerThan || !(reply.*parse)(out) || out.id != 0) throw ErrorXML(failure, 0);
  return out.count;
}

}  // namespace

std::uint32_t CSendDisp::StateOpenLog(const CDispMsg::OpenJour& selection) {
  constexpr wchar_t kFailure[] = L"Not receive StateOpenLog";
  CWaitReply r(CWaitReply::kOpenLog);
  CDispMsg req;
  // Ask takes the request by reference, and the Make call among the arguments has filled it before
  // Ask's body runs. The other requests that call Ask directly rely on this too.
  CDispMsg reply = Ask(r, req, req.MakeOpenJour(selection), kFailure);
  return OpenedCount(reply, &CDispMsg::ParseJourOpened, kFailure);
}

// The index doubles as the record's id, so only the event with that number completes the request.
// The false passes unchanged through Exchange and WaitTurn to the messages field of the wait.
CDispMsg::Event CSendDisp::EventLog(std::uint32_t index) {
  CWaitReply r(CWaitReply::kEventLog, index);
  return AskParsed(
      r, [&](CDispMsg& req) { return req.MakeJourRecordReq(index); }, &CDispMsg::ParseEvent,
      L"Not receive EventLog", false);
}

std::wstring CSendDisp::TypLU(std::uint32_t id) {
  CWaitReply r(CWaitReply::kTypLU, id);
  const auto out = AskParsed(
      r, [&](CDispMsg& req) { return req.MakeUnitTypeReq(id); }, &CDispMsg::ParseUnitType,
      L"Not receive TypLU");
  return out.text;
}

std::uint32_t CSendDisp::StateOpenStatist(std::uint32_t lift, const vexo::OleDate& from,
                                          const vexo::OleDate& to) {
  constexpr wchar_t kFailure[] = L"Not receive StateOpenStatist";
  CWaitReply r(CWaitReply::kOpenStatist);
  CDispMsg req;
  CDispMsg reply = Ask(r, req, req.MakeOpenStatist({lift, from, to}), kFailure);
  return OpenedCount(reply, &CDispMsg::ParseStatistOpened, kFailure, 10);
}

// The reply is matched by index; lift goes only into the request.
CDispMsg::Statist CSendDisp::Statist(std::uint32_t index, std::uint32_t lift) {
  CWaitReply r(CWaitReply::kStatist, index);
  return AskParsed(
      r,
      [&](CDispMsg& req) {
        return req.MakeStatistReq({index, lift});
      },
      &CDispMsg::ParseStatist, L"Not receive Statist");
}

std::uint32_t CSendDisp::StateOpenErr(std::uint32_t lift, const vexo::OleDate& from,
                                      const vexo::OleDate& to) {
  constexpr wchar_t kFailure[] = L"Not receive StateOpenErr";
  CWaitReply r(CWaitReply::kOpenErr);
  CDispMsg req;
  CDispMsg reply = Ask(r, req, req.MakeOpenErr({lift, from, to}), kFailure);
  return OpenedCount(reply, &CDispMsg::ParseErrOpened, kFailure, 10);
}

CDispMsg::ErrRecord CSendDisp::Err(std::uint32_t index, std::uint32_t lift, std::size_t capacity) {
  constexpr wchar_t kFailure[] = L"Not receive Err";
  CWaitReply r(CWaitReply::kErr, index);
  CDispMsg req;
  CDispMsg reply = Ask(r, req, req.MakeErrReq({index, lift}), kFailure);
  CDispMsg::ErrRecord out;
  if (!reply.ParseErr(out, capacity)) throw ErrorXML(kFailure, 0);
  return out;
}

CDispMsg::StatParam CSendDisp::ParamStatist(std::uint32_t id) {
  CWaitReply r(CWaitReply::kParamStatist, id);
  return AskParsed(
      r, [&](CDispMsg& req) { return req.MakeStatParamReq(id); }, &CDispMsg::ParseStatParam,
      L"Not receive ParamStatist");
}

// The password enters the key as its MD5 text, and the request is given the enciphered frame. All
// of this is done before the record is linked, so the waiting time covers only the exchange.
std::uint8_t CSendDisp::ChangeUser(const std::wstring& text1, const std::wstring& text2,
                                   const std::wstring& text3, const std::wstring& password) {
  constexpr wchar_t kFailure[] = L"Not receive ChangeUser";
  // An empty frame enciphered under a key only the right password gives.
  CPackDisp proof(CDispMsg{});
  std::array<std::uint8_t, 16> key{};
  DeriveKey4(key, text1 + text2, text3, Md5Hex(password), L"");
  IdeaSchedule schedule{};
  IdeaSetKey(schedule, key.data());
  std::uint8_t wire[CPackDisp::kMaxDatagram];
  const std::size_t n = proof.Encode(wire, &schedule);
  CWaitReply r(CWaitReply::kChangeUser);
  CDispMsg req;
  // An encoding of zero bytes makes the condition false, so Ask throws before anything is sent.
  CDispMsg reply = Ask(r, req, n > 0 && req.MakeChangeUser(std::span(wire, n)), kFailure);
  std::uint8_t result = 0;
  if (reply.Length() < 4 || !reply.ParseChangeUserReply(result)) throw ErrorXML(kFailure, 0);
  return result;
}

// Both id and b1 are compared, so two requests for the same id with different bytes do not receive
// each other's replies.
CDispMsg::StatLUNode CSendDisp::StatLUNode(std::uint32_t id, std::uint8_t b1) {
  CWaitReply r(CWaitReply::kStatLUNode, id, b1);
  return AskParsed(
      r, [&](CDispMsg& req) { return req.MakeStatLUNodeReq(id, b1); }, &CDispMsg::ParseStatLUNode,
      L"Not receive StatLUNode");
}

// Sends only the number of parts. While this waits, Dispatch answers the peer's requests for parts
// from m_toSend, and the accepting reply ends the wait. The text must therefore be cut before the
// record is linked.
std::uint16_t CSendDisp::Profil(std::uint8_t b1, const std::wstring& text) {
  CWaitReply r(CWaitReply::kProfil);
  r.m_toSend = CWaitReply::CutText(text);
  const auto parts = r.m_toSend.size();
  // The count is checked before the cast, because 65536 parts would otherwise be announced as 0.
  return AskParsed(
      r, [&](CDispMsg& req) { return parts <= 0xFFFF && req.MakeLongTextAnnounce(std::uint16_t(parts), b1); },
      &CDispMsg::ParseLongTextAccepted, L"Not receive Profil");
}

// Works as Profil does, with its own message types; the record's kind tells Dispatch which part
// requests it serves.
std::uint16_t CSendDisp::SendStruct(const std::wstring& text) {
  CWaitReply r(CWaitReply::kStruct);
  r.m_toSend = CWaitReply::CutText(text);
  const auto parts = r.m_toSend.size();
  return AskParsed(
      r, [&](CDispMsg& req) { return parts <= 0xFFFF && req.MakeStructAnnounce(std::uint16_t(parts)); },
      &CDispMsg::ParseStructAccepted, L"Not delivered struct");
}

CDispMsg::DataReply CSendDisp::GetData(std::uint8_t kind, std::uint32_t id, std::uint32_t length,
                                       const Ident16& transfer) {
  CWaitReply r(CWaitReply::kGetData);
  // Must be set before the record is linked, as it is the only field that ByTransfer matches for
  // this kind.
  r.m_transfer = transfer;
  return AskParsed(
      r,
      [&](CDispMsg& req) {
        return req.MakeDataReq({transfer, kind, id, length});
      },
      &CDispMsg::ParseDataReply, L"Not receive GetData");
}

// Received messages ------------------------------------------------------------------------------

void CSendDisp::Deliver(std::uint32_t kind, const CDispMsg& mes,
                        const std::function<bool(const CWaitReply&)>& match) {
  // Runs under the waiter-list lock taken by Dispatch. The loop does not stop at the first match:
  // every fitting waiter gets its own copy.
  for (CWaitReply* r : m_waits) {
    if (r->m_kind != kind || (match && !match(*r))) continue;
    r->m_reply = mes;
    r->m_signal.SetReply();
  }
}

// Gaps are left alone until the last part arrives; then each missing number is requested once.
// With 1, 2 and 5 received and 5 the last, it asks for 3 and 4. From then on each new part only
// checks whether the gaps are closed, and the reply event is set when none remain.
void CSendDisp::Collect(CWaitReply& r, std::uint32_t part, const std::wstring& text, bool last) {
  r.AddPart(part, text);
  if (r.m_complete) {
    if (r.MissingParts().empty()) r.m_signal.SetReply();
  } else if (last) {
    r.m_complete = true;
    const auto missing = r.MissingParts();
    for (const std::uint32_t k : missing) {
      CDispMsg ask;
      bool made = false;
      const auto n = static_cast<std::uint16_t>(k);
      // Each kind has its own message for asking again. For any other kind made stays false and
      // nothing is sent.
      if (r.m_kind == CWaitReply::kReplyText)
        made = ask.MakeReply(r.m_id, static_cast<std::uint8_t>(r.m_key2), n);
      if (r.m_kind == CWaitReply::kConfiguration) made = ask.MakeConfigReq(n);
      if (r.m_kind == CWaitReply::kLongText) made = ask.MakeLongTextPartReq(n);
      if (made) Put(ask);
    }
    if (missing.empty()) r.m_signal.SetReply();
  }
  // Set for repeated parts too, and after the reply event, so a waiter woken by the final part
  // finds the reply event already set.
  r.m_signal.SetPart();
}

// Part 0 asks for the whole text. With three parts held, 0 sends 1 to 3, 2 sends only the second,
// and 4 sends nothing.
void CSendDisp::AnswerParts(CWaitReply& r, std::uint16_t part) {
  const std::size_t n = r.m_toSend.size();
  if (part > n) return;
  const std::size_t from = part == 0 ? 1 : part, to = part == 0 ? n : part;
  // The counter is wider than the 16-bit part number, so the loop also ends when the last part is
  // 65535.
  for (std::size_t k = from; k <= to; ++k) {
    CDispMsg m;
    const auto number = static_cast<std::uint16_t>(k);
    const bool made = r.m_kind == CWaitReply::kProfil ? m.MakeLongTextPart(number, r.m_toSend[k - 1])
                                                      : m.MakeStructPart(number, r.m_toSend[k - 1]);
    if (made) Put(m);
  }
}

// Types with a table row are copied whole to the matching waiters; the rest build up texts, serve
// parts or prolong waits. The records receive mes and not m, so their copies have not been moved
// by the parsing here.
void CSendDisp::Dispatch(CDispMsg& mes) {
  const std::uint8_t type = mes.Type();
  if (type < CDispMsg::kTypeReplyPart || type > CDispMsg::kTypeDataReply) return;
  CDispMsg m = mes;  // the parsers move the cursor
  // What the derived class and the display are told once the waiter list is free again: they
  // must not hold up the waiters, nor call back into a request while the list is locked.
  std::optional<CDispMsg::ReplyPart> unclaimed;
  int shows = 0, shownPart = 0, shownLast = 0;
  {
    EventLock lock(*this, m_lockWaits, L"CSendDisp::Handling");
    if (const ReplyRoute* route = FindRoute(type)) {
      if (const auto key = route->key(m))
        Deliver(route->kind, mes, [&](const CWaitReply& r) { return key->Fits(r); });
    } else {
      switch (type) {
        case CDispMsg::kTypeReplyPart: {
          CDispMsg::ReplyPart p;
          if (!m.ParseReplyPart(p)) break;
          bool claimed = false;
          for (K* r : m_waits) {
            if (r->m_kind != K::kReplyText || r->m_id != p.id || r->m_key2 != p.code) continue;
            claimed = true;
            Collect(*r, p.part, p.text, p.IsLast());
          }
          // The part is moved only after the loop, since each matching waiter needs its text.
          if (!claimed) unclaimed = std::move(p);
          break;
        }
        case CDispMsg::kTypeConfigPart: {
          CDispMsg::ConfigPart p;
          if (!m.ParseConfigPart(p)) break;
          for (K* r : m_waits) {
            if (r->m_kind != K::kConfiguration) continue;
            ++shows;  // the wait window shows the part once for each request it reached
            Collect(*r, p.part, p.text, p.part == p.last);
          }
          shownPart = p.part;
          shownLast = p.last;
          break;
        }
        // The message names no request, so it goes to all waiters of every kind.
        case CDispMsg::kTypeWorking:
          for (K* r : m_waits) {
            // A reply already there must not be replaced by a later "still working".
            if (r->m_signal.ReplySet() && r->m_reply.Type() != CDispMsg::kTypeWorking) continue;
            r->m_reply = mes;
            r->m_signal.SetReply();
          }
          break;
        case CDispMsg::kTypeLongTextPartReq:
        case CDispMsg::kTypeStructPartReq: {
          std::uint16_t part = 0;
          const bool profil = type == CDispMsg::kTypeLongTextPartReq;
          if (!(profil ? m.ParseLongTextPartReq(part) : m.ParseStructPartReq(part))) break;
          for (K* r : m_waits)
            if (r->m_kind == (profil ? K::kProfil : K::kStruct)) AnswerParts(*r, part);
          break;
        }
        case CDispMsg::kTypeLongTextPart: {
          CDispMsg::TextPart p;
          if (!m.ParseLongTextPart(p)) break;
          for (K* r : m_waits)
            if (r->m_kind == K::kLongText) Collect(*r, p.part, p.text, p.part == r->m_key2);
          break;
        }
        default:
          break;
      }
    }
  }
  // Stays at zero rounds when no configuration request was waiting, so a stray part does not reach
  // the display.
  for (int i = 0; i < shows; ++i) ShowWait(shownPart, shownLast);
  if (unclaimed)
    OnTextPart(unclaimed->id, unclaimed->code, unclaimed->part, unclaimed->text, unclaimed->IsLast());
}
