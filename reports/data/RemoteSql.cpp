/*
 * Relays selections and fetches as numbered message parts and turns the answers into rows. A call
 * clears the connection's record in Begin, queues its request and blocks in Wait; meanwhile
 * Handling files the answer parts in that record and signals it. The record's mutex is released
 * before messages are queued or failures reported. InitSel opens the selection that FetchRow then
 * reads, one request per row.
 */
#include "reports/data/RemoteSql.h"

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "reports/data/SDBApp.h"

namespace {

// The connection number written here is the byte that Waiting and the answer handlers read at
// offset 3.
CDispMsg Message(std::uint8_t type, std::uint8_t number, std::uint8_t b4) {
  CDispMsg m;
  m.Begin(type);
  m.PutU8(number);
  m.PutU8(b4);
  return m;
}

std::wstring Hex(std::span<const std::uint8_t> bytes) {
  std::wstring out;
  for (auto b : bytes) out += vexo::Format(L" %02X", unsigned(b));
  return out;
}

}  // namespace

CRemoteSql::CRemoteSql(Env env) : m_env(std::move(env)) {
  if (!m_env.pump) m_env.pump = std::make_shared<vexo::BlockingPump>();
}

void CRemoteSql::Fail(const std::wstring& text, std::span<const std::uint8_t> body) {
  if (body.empty())
    TheSDBApp().Log(text, false);
  else if (m_env.logHex)
    m_env.logHex(text, body);
  else
    TheSDBApp().Log(text + Hex(body), false);
  // Ownership of the new string passes to the receiver of the post.
  if (m_env.info) m_env.info->Post(kMsgRelayInfo, 0, reinterpret_cast<std::intptr_t>(new std::wstring(text)));
}

CRemoteSql::Connection* CRemoteSql::Begin(int number) {
  if (number != 0 && number != 1) {
    Fail(L"Bad NumConnect");
    return nullptr;
  }
  Connection& c = m_connections[number];
  std::lock_guard lock(c.mutex);
  c.sent.clear();
  c.received.clear();
  // From here on Waiting accepts messages for this connection. Callers queue the request only
  // after Begin returns, so even an immediate answer finds a cleared record.
  c.waiting = true;
  c.status = 0;
  c.expected = 0;
  c.lastSeen = false;
  c.signal.ResetReply();
  // Uses up a progress signal left by the previous request, which would otherwise count as
  // progress for this one.
  c.signal.Take(vexo::ReplySignal::kPart);
  return &c;
}

bool CRemoteSql::Wait(Connection& c, const std::wstring& failure, std::span<const std::uint8_t> body) {
  vexo::AnswerWait how;
  how.which = vexo::ReplySignal::kReply | vexo::ReplySignal::kPart;
  how.period = kPeriod;
  // kPeriod limits the silence between two signs of progress, not the whole wait: a server that
  // reports every 10 seconds can keep the caller here for minutes.
  vexo::Answer answer;
  // Each sign of progress starts a new period.
  while ((answer = vexo::WaitAnswer(*m_env.pump, c.signal, how)) == vexo::Answer::Part) {
  }
  std::unique_lock lock(c.mutex);
  // Later messages for this request are now ignored by Waiting, so they can't alter the record
  // while it is read.
  c.waiting = false;
  if (answer != vexo::Answer::Reply || !c.lastSeen) {
    // The lock is dropped first because Fail calls out to the log and the information window.
    lock.unlock();
    Fail(failure, body);
    return false;
  }
  if (c.status != 0) return true;
  // Status 0: the data is the server's message, not an answer.
  std::vector<std::uint8_t> data;
  // A message beyond the limit is cut, not rejected, so the result of Joined is ignored here.
  Joined(c, kMaxMessageText, data);
  lock.unlock();
  std::u16string text(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  ReportDbError(failure + L": " + vexo::FromUtf16(text), 0, true);
  return false;
}

// The map iterates in ascending part number, so arrival order doesn't matter. On overflow the
// output is filled up to the limit before false is returned: with a limit of 2048 and five parts
// of 482 bytes, four give 1928 and the fifth adds only 120.
bool CRemoteSql::Joined(Connection& c, std::size_t limit, std::vector<std::uint8_t>& out) {
  out.clear();
  for (const auto& [number, data] : c.received) {
    const std::size_t room = limit - out.size();
    out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(room, data.size())));
    if (data.size() > room) return false;
  }
  return true;
}

// The text only names the operation in the failure message. The request itself carries the
// operation byte, a part count of 1 and a length of 0.
bool CRemoteSql::ExecuteSQL(int number, int operation, const std::wstring& text) {
  const std::wstring failure = L"CSendRemoteDisp::ExecuteSQL " + text;
  Connection* c = Begin(number);
  if (!c) return false;
  CDispMsg m = Message(kTypeRequest, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(operation));
  m.PutU8(1);
  m.PutU16(0);
  m_env.put(m);
  return Wait(*c, failure);
}

bool CRemoteSql::InitSel(int number, std::span<const std::uint8_t> body) {
  const std::wstring failure = L"CSendRemoteDisp::InitSel";
  Connection* c = Begin(number);
  if (!c) return false;
  // The first part holds one byte less than the others, so adding 1 to the size makes the division
  // come out right. A body of 1000 bytes gives 1001 / 482 = 2 with a rest, hence 3 parts: 481, 482
  // and 37 bytes.
  const std::size_t whole = (body.size() + 1) / kPartData, rest = (body.size() + 1) % kPartData;
  const std::size_t parts = whole + (rest ? 1 : 0);
  const auto conn = static_cast<std::uint8_t>(number);
  CDispMsg first = Message(kTypeRequest, conn, kOpSelect);
  first.PutU8(static_cast<std::uint8_t>(parts));
  if (parts <= 1) {
    first.PutU16(static_cast<std::uint16_t>(body.size()));
    first.PutBytes(body);
  } else {
    std::lock_guard lock(c->mutex);
    // The later parts wait until the server asks for them.
    for (std::size_t k = 2; k <= parts; ++k) {
      // Part 2 starts at byte 481 and part 3 at 963.
      const std::size_t from = kFirstData + kPartData * (k - 2);
      const std::size_t n = std::min(kPartData, body.size() - from);
      CDispMsg part = Message(kTypePart, conn, static_cast<std::uint8_t>(k));
      part.PutU16(static_cast<std::uint16_t>(n));
      part.PutBytes(body.subspan(from, n));
      c->sent[static_cast<int>(k)] = part;
    }
    first.PutU16(kFirstData);
    first.PutBytes(body.first(kFirstData));
  }
  // Queued after the later parts are stored, so a request for them finds them in the record.
  m_env.put(first);
  return Wait(*c, failure, body);
}

bool CRemoteSql::InitSel(int number, SDBOper& chosen) {
  const std::vector<std::uint8_t> body = chosen.BuildRemoteRequest();
  if (body.empty()) {
    ReportDbError(chosen.LogName() + L" the statement is too long to relay", 0, true);
    return false;
  }
  if (number == 0 || number == 1) {
    Connection& c = m_connections[number];
    std::lock_guard lock(c.mutex);
    // Kept so that FetchRow can quote the statement when a row is rejected. The number is checked
    // above because it indexes the array; a bad one is reported by Begin.
    c.sql = chosen.InlinedSql();
  }
  return InitSel(number, body);
}

bool CRemoteSql::FetchRow(int number, SDBOper& into) {
  // Success also proves that the number is 0 or 1, which makes the indexing below valid.
  if (!ExecuteSQL(number, kOpGetSel, L"GetSel")) return false;
  Connection& c = m_connections[number];
  std::vector<std::uint8_t> row;
  std::wstring sql;
  bool fits = false;
  {
    // The row and the statement are copied out under the lock, so the columns are filled without
    // holding it.
    std::lock_guard lock(c.mutex);
    fits = Joined(c, kMaxAnswer, row);
    sql = c.sql;
  }
  if (!fits) {
    ReportDbError(vexo::Format(L"SDBOper::AcceptRemoteSel - the row passes %u bytes: ", unsigned(kMaxAnswer)) + sql,
                         0, true);
    return false;
  }
  if (row.empty()) return false;  // no further row
  return into.AcceptRemoteSel(row, sql);
}

// ---- the server's messages (the receiving thread)

void CRemoteSql::Handling(CPackDisp& frame) {
  if (ShuttingDown) return;
  frame.m_cursor = 4;
  CDispMsg m;
  while (frame.NextMes(m)) {
    switch (m.Type()) {
      case kTypeAnswer:
        OnAnswer(m);
        break;
      case kTypeAnswerPart:
        OnAnswerPart(m);
        break;
      case kTypeWorking:
        if (Connection* c = Waiting(m)) c->signal.SetPart();
        break;
      case kTypeResend:
        OnResend(m);
        break;
      case CDispMsg::kTypeClose:
        StoppedByServer = true;
        if (m_env.main) m_env.main->Post(kMsgStoppedByServer, 3, 0);  // wParam 3: the server stopped us
        break;
      case CDispMsg::kTypeRights:
        OnParams(m);
        break;
      default:
        break;
    }
  }
}

// Leaves the cursor just behind the connection number, where the handlers go on reading. The lock
// ends with this function, and the mutex isn't recursive, so the handlers can and must take it
// again.
CRemoteSql::Connection* CRemoteSql::Waiting(CDispMsg& m) {
  m.SetCursor(3);
  const auto number = m.GetU8();
  if (!number || *number > 1) return nullptr;
  Connection& c = m_connections[*number];
  std::lock_guard lock(c.mutex);
  return c.waiting ? &c : nullptr;
}

void CRemoteSql::OnAnswer(CDispMsg& m) {
  Connection* c = Waiting(m);
  if (!c) return;
  const auto status = m.GetU8();
  const auto parts = m.GetU8();
  const auto length = m.GetU16();
  // A malformed answer is dropped without a signal, and the caller goes on waiting until its
  // period runs out.
  if (!status || !parts || !length || *length > kPartData || *length > m.Remaining()) return;
  std::vector<std::uint8_t> data(*length);
  m.GetBytes(data.data(), data.size());
  const std::uint8_t number = m.Bytes()[3];
  {
    std::lock_guard lock(c->mutex);
    c->status = *status;
    c->expected = *parts;
    c->received[1] = std::move(data);
    if (*parts > 1) {
      c->lastSeen = false;
    } else {
      // Must be set before the reply signal, since Wait treats a reply without it as a failure.
      c->lastSeen = true;
      c->signal.SetReply();
      c->signal.SetPart();
      return;
    }
  }
  // The first part announced more, so the server is asked to send the rest.
  m_env.put(Message(kTypeRest, number, 0));
}

void CRemoteSql::OnAnswerPart(CDispMsg& m) {
  Connection* c = Waiting(m);
  if (!c) return;
  const auto part = m.GetU8();
  const auto length = m.GetU16();
  if (!part || !length || *length > kPartData || *length > m.Remaining()) return;
  std::vector<std::uint8_t> data(*length);
  m.GetBytes(data.data(), data.size());
  const std::uint8_t number = m.Bytes()[3];
  std::vector<int> missing;
  {
    std::lock_guard lock(c->mutex);
    c->received[*part] = std::move(data);
    const bool wasLast = c->lastSeen;
    // Parts before the last one only count as progress. Gaps are looked for once the last part has
    // arrived.
    if (!wasLast && *part != c->expected) {
      c->signal.SetPart();
      return;
    }
    c->lastSeen = true;
    const int highest = c->received.rbegin()->first;
    // With 3 parts expected and only 1 and 3 received, part 2 is listed here and requested below.
    // When it arrives, nothing is missing and the reply is signalled.
    for (int k = 1; k <= highest; ++k)
      if (!c->received.count(k)) missing.push_back(k);
    if (missing.empty()) c->signal.SetReply();
    c->signal.SetPart();
    if (wasLast) missing.clear();  // asked for already
  }
  // Each part still missing is asked for by its number.
  for (int k : missing) {
    CDispMsg ask = Message(kTypeAnswerPart, number, static_cast<std::uint8_t>(k));
    ask.PutU16(0);
    m_env.put(ask);
  }
}

void CRemoteSql::OnResend(CDispMsg& m) {
  Connection* c = Waiting(m);
  if (!c) return;
  // 0, also used when the byte is absent, selects every stored part; another value selects the
  // part with that number.
  const int which = m.GetU8().value_or(0);
  std::vector<CDispMsg> again;
  {
    std::lock_guard lock(c->mutex);
    for (const auto& [number, part] : c->sent)
      if (which == 0 || number == which) again.push_back(part);
  }
  for (const CDispMsg& part : again) m_env.put(part);
}

void CRemoteSql::OnParams(CDispMsg& m) {
  // The parameter value, then 32-, 32-, 16- and 32-bit values and, when present, a count of
  // 32-bit values that must all be there.
  m.SetCursor(3);
  const auto value = m.GetU32();
  // A message that ends early leaves ServerParam as it was.
  if (!value || !m.GetU32() || !m.GetU32() || !m.GetU16() || !m.GetU32()) return;
  if (const auto count = m.GetU8()) {
    for (int i = 0; i < std::min<int>(*count, 20); ++i)
      if (!m.GetU32()) return;
  }
  ServerParam = *value;
}
