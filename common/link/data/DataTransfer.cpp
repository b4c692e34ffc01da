/*
 * Moves one block of data to or from the server over a TCP connection of its own, after a request
 * on the link has announced it. Sending runs wholly on the calling thread. Receiving splits after
 * the connect: a pool thread reads, checks and deciphers the stream into a shared Transfer while
 * the caller waits for its signal. Failed steps throw ErrorXML inside the public methods, which
 * catch it, report it and return false or an empty text. Finish ends any transfer still open
 * before the next one starts and on destruction.
 */
#include "common/link/data/DataTransfer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <vector>

#include "common/link/crypto/Idea.h"
#include "common/link/disp/SendDisp.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/net/Socket.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo {

// Two 64-bit random values fill the 16 bytes, low byte first. The generator belongs to the thread
// and is seeded on its first use there, so concurrent calls need no lock.
CDispMsg::Ident16 MakeTransferIdent() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  CDispMsg::Ident16 id{};
  for (std::size_t i = 0; i < id.size(); i += 8) {
    const std::uint64_t v = random();
    for (std::size_t k = 0; k < 8; ++k) id[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  return id;
}

}  // namespace vexo

namespace {

constexpr wchar_t kCaptionStatus[] = L"Загрузка состояния";
constexpr wchar_t kCaptionStruct[] = L"Загрузка структуры";

// Turns a failed socket step into an exception with the step's name and the error number, so a
// chain of steps stops at the first failure.
void ThrowIf(const vexo::NetError& e, const wchar_t* text) {
  if (e.Failed()) throw ErrorXML(text, e.Number());
}

// A failure of a transfer: logged when it has a text, shown when it has a code.
void Report(vexo::DataLog* log, const ErrorXML& e) {
  // A code of 0 means log without showing. Refusals by the server and time-outs are thrown with 0.
  if (log && !e.Text().empty()) log->PutErr(e.Text(), e.Code(), e.Code() != 0);
}

// Low byte first whatever the machine's byte order: 1000 is 0x3E8 and gives E8 03 00 00.
std::array<std::uint8_t, 4> LengthBytes(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
          static_cast<std::uint8_t>(n >> 24)};
}

}  // namespace

CSendData::CSendData(CSendDisp& link, vexo::SockAddrV4 server, vexo::DataTransferEnv env)
    : m_link(link), m_server(server), m_env(std::move(env)) {}

bool CSendData::SendData(std::span<const std::uint8_t> data, std::uint8_t kind, std::uint32_t id) {
  // Declared outside the try block so that it can still be closed after a failure.
  vexo::TcpSocket socket;
  try {
    const CDispMsg::Ident16 transfer = vexo::MakeTransferIdent();
    const auto length = static_cast<std::uint32_t>(data.size());
    const CDispMsg::DataReply reply = m_link.GetData(kind, id, length, transfer);
    // A reply without a result counts as success; any result other than 0 refuses the transfer
    // before a connection is made.
    if (reply.result.value_or(0) != 0)
      throw ErrorXML(vexo::Format(L"SendData TCPData Result=%d", int(*reply.result)), 0);
    ThrowIf(socket.Connect(m_server, m_env.connectTimeout), L"CSendData::SendData connect()");
    const auto timeout = m_env.sendTimeout;
    ThrowIf(socket.SendAll(transfer, timeout), L"CSendData::SendData send(ID)");
    // The length is that of the data without padding, so the receiver can tell the two apart. It
    // goes out unenciphered, as does the identifier.
    ThrowIf(socket.SendAll(LengthBytes(length), timeout), L"CSendData::SendData send(Len)");
    // Copied once, so the whole stream goes out under one schedule.
    const IdeaSchedule key = m_link.Schedule();
    // One fragment at a time, each 8-byte block enciphered on its own.
    std::array<std::uint8_t, kFragment + 8> buffer{};
    std::size_t at = 0;
    // Sends whole fragments while at least one is left. Of 70001 bytes, two go here (65536) and
    // 4465 remain for the step below. Data that is an exact multiple of the fragment leaves no
    // remainder and gets no padding block.
    for (; data.size() - at >= kFragment; at += kFragment) {
      IdeaEncrypt(key, data.data() + at, buffer.data(), kFragment / 8);
      ThrowIf(socket.SendAll(std::span(buffer.data(), kFragment), timeout),
              L"CSendData::SendData send(fragment)");
    }
    if (const std::size_t rest = data.size() - at; rest != 0) {
      // Rounds up to whole blocks: 4465 bytes need 559 blocks, 4472 bytes, of which the last 7 are
      // padding.
      const std::size_t blocks = (rest + 7) / 8;
      // The buffer still holds the previous fragment's cipher bytes, so it is cleared before the
      // copy to make the padding zeros.
      std::fill_n(buffer.begin(), blocks * 8, std::uint8_t{0});
      std::copy_n(data.data() + at, rest, buffer.begin());
      IdeaEncrypt(key, buffer.data(), buffer.data(), blocks);
      ThrowIf(socket.SendAll(std::span(buffer.data(), blocks * 8), timeout),
              L"CSendData::SendData send(ostatok)");
    }
    socket.Close();
    return true;
  } catch (const ErrorXML& e) {
    Report(m_env.log, e);
  }
  socket.Close();
  return false;
}

// What the caller and the work item share; it lives until both have let go.
struct CReceiveData::Transfer {
  // Used from both threads: the work item receives on it, and Finish closes it to end that
  // receive.
  vexo::TcpSocket socket;
  vexo::ReplySignal done;  // its reply event is the done event
  std::atomic<bool> running{false};
  std::wstring text;  // the work item's until it has set done
  std::wstring caption;
  // 0 means that the reply named no length, and the comparison with the stream's length is then
  // skipped.
  std::uint32_t announced = 0;
  // A copy, so the work item never touches the link object.
  IdeaSchedule key{};
  vexo::DataLog* log = nullptr;
  std::shared_ptr<vexo::LinkDisplay> display;
};

CReceiveData::CReceiveData(CSendDisp& link, vexo::SockAddrV4 server, vexo::DataTransferEnv env)
    : m_link(link), m_server(server), m_env(std::move(env)) {
  // Guarantees a pump, which WaitDone dereferences without a check.
  if (!m_env.pump) m_env.pump = std::make_shared<vexo::BlockingPump>();
}

CReceiveData::~CReceiveData() { Finish(); }

// The order matters: waiting before the close could block for as long as the server keeps the
// stream open. A second call finds no transfer and returns. It also runs after a failure before
// queuing, when m_work is still an empty handle.
void CReceiveData::Finish() {
  if (!m_transfer) return;
  m_transfer->socket.Close();  // ends a receive still waiting
  m_work.Wait();
  m_transfer.reset();
  m_work = {};
}

bool CReceiveData::WaitDone(Transfer& t) {
  const vexo::AnswerWait how{.period = std::chrono::milliseconds(kWaitMs)};
  return vexo::WaitAnswer(*m_env.pump, t.done, how) == vexo::Answer::Reply;
}

std::wstring CReceiveData::GetData(std::uint8_t kind) {
  Finish();
  auto t = std::make_shared<Transfer>();
  t->caption = kind == 2 ? kCaptionStatus : kCaptionStruct;
  t->log = m_env.log;
  t->display = m_env.display;
  // Stored before the first step that can fail, so that Finish cleans up on each path. The local
  // pointer keeps the state alive after Finish has let go of it.
  m_transfer = t;
  bool ok = false;
  try {
    const CDispMsg::Ident16 transfer = vexo::MakeTransferIdent();
    const CDispMsg::DataReply reply = m_link.GetData(kind, 0, 0, transfer);
    if (reply.result.value_or(0) != 0)
      throw ErrorXML(vexo::Format(L"GetData TCPData Result=%d", int(*reply.result)), 0);
    t->announced = reply.length.value_or(0);
    t->key = m_link.Schedule();
    ThrowIf(t->socket.Connect(m_server, m_env.connectTimeout), L"CReceiveData::GetData connect()");
    ThrowIf(t->socket.SendAll(transfer, m_env.sendTimeout), L"CReceiveData::GetData send(ID)");
    // Running before it is queued: the wait below may end before the work item starts.
    t->running = true;
    // The lambda holds its own reference to the transfer, and GetProc is static, so the work item
    // depends on the shared state and not on this object.
    m_work = vexo::ThreadPool::Global().Queue([t] { GetProc(t); }, vexo::ThreadPool::Kind::LongRunning);
    if (!m_work.Valid()) {
      t->running = false;
      throw ErrorXML(L"::QueueUserWorkItem(CReceiveData::GetData)", 0xFFFFFFFF);
    }
    if (!WaitDone(*t)) throw ErrorXML(L"CReceiveData::GetData timeout", 0);
    ok = true;
  } catch (const ErrorXML& e) {
    Report(m_env.log, e);
  }
  // Must come before the text is read: it waits until the work item has ended, so nothing writes
  // the text any more.
  Finish();
  // A refused or cut stream also signals completion, so ok can be true while the text is empty.
  return ok ? t->text : std::wstring();
}

void CReceiveData::GetProc(const std::shared_ptr<Transfer>& t) {
  std::array<std::uint8_t, 4> head{};
  std::size_t got = 0;
  // TCP may deliver the four bytes in pieces, so reading goes on until all are in, the stream ends
  // or an error occurs.
  while (got < head.size()) {
    const auto n = t->socket.Receive(std::span(head).subspan(got));
    if (!n || *n == 0) break;
    got += *n;
  }
  // Low byte first, the reverse of LengthBytes. The top byte is made unsigned before the shift
  // because a signed one could run into the sign bit.
  const std::uint32_t length =
      got == 4 ? std::uint32_t(head[0] | (head[1] << 8) | (head[2] << 16)) | (std::uint32_t(head[3]) << 24)
               : 0;
  // A stream refused before its text is read says why in the log, as a cut one does (one ended by
  // the caller's give-up is logged by the caller).
  if (t->log) {
    if (got < 4) {
      if (got > 0) t->log->Put(vexo::Format(L"DataLen: the stream ended after %d of 4 bytes", int(got)));
    } else if (length < 1 || length > kMaxLength)
      t->log->Put(vexo::Format(L"DataLen=%u out of range", length));
    else if (t->announced != 0 && t->announced != length)
      t->log->Put(vexo::Format(L"DataLen=%u, announced %u", length, std::uint32_t(t->announced)));
  }
  // Repeats the conditions of the log branch above, which is skipped when there is no log. A
  // change to one must be made in the other.
  if (got == 4 && length >= 1 && length <= kMaxLength && (t->announced == 0 || t->announced == length)) {
    // The spare bytes leave room for the padded last block: a length of 1002 deciphers as 126
    // blocks, 1008 bytes, in a buffer of 1012.
    std::vector<std::uint8_t> buffer(std::size_t{length} + 10, 0);
    if (t->display) t->display->OpenLoad(t->caption);
    std::size_t received = 0;
    for (;;) {
      // A little past the length, as the server pads the last block.
      const std::size_t want = length - std::min<std::size_t>(received, length) + 6;
      if (received + want > buffer.size()) break;
      const auto n = t->socket.Receive(std::span(buffer.data() + received, want));
      if (!n || *n == 0) break;
      received += *n;
      // Capped at the length, so received padding does not push the progress past its end.
      if (t->display) t->display->ShowLoad(std::min<std::size_t>(received, length), length);
    }
    if (received < length) {
      if (t->log) t->log->Put(vexo::Format(L"CurLen=%d < DataLen=%d", int(received), int(length)));
    } else {
      IdeaDecrypt(t->key, buffer.data(), buffer.data(), (std::size_t{length} + 7) / 8);
      // The text is UTF-16 and ends at its length or its first zero character; the padding of
      // the last block is not text.
      std::u16string text;
      text.reserve(length / 2);
      // Stops before a lone last byte, so an odd length loses that byte and nothing past the
      // length is read as text.
      for (std::size_t i = 0; i + 1 < length; i += 2) {
        const auto c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
      }
      t->text = vexo::FromUtf16(text);
    }
    if (t->display) t->display->CloseLoad();
  }
  // Set after the text is complete, since the caller may go on from here. Refused streams reach it
  // too, so the caller need not sit out the full wait.
  t->done.SetReply();
  t->running = false;
}
