#include "common/link/v7/PortV7.h"

#include <system_error>

#include "common/link/crypto/SystemKeys.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/errors/SystemError.h"
#include "platform/sync/WaitFlag.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint32_t kLastError = 0xFFFFFFFF;
constexpr std::uint8_t kStart = 0xFF;
// One read takes at most this much, as the port's input queue hands it over.
constexpr std::size_t kChunk = 1025;
// Close wakes a waiting read at once; the time-out only bounds how long a wait may last.
constexpr std::chrono::milliseconds kReadWait{1000};
constexpr std::chrono::microseconds kFrameGap{4000};

constexpr std::uint32_t kIdsConnect = 41098;
constexpr std::uint32_t kIdsWriteSettings = 41099;
constexpr std::uint32_t kIdsReadSettings = 41100;
constexpr std::uint32_t kIdsStartThread = 41101;
constexpr std::uint32_t kIdsWrite = 41102;
constexpr std::uint32_t kIdsRead = 41103;

bool IsReOpenCommand(const CPackV7& frame) {
  return frame.m_kind == 4 && frame.m_subkind == 3 && frame.m_command == 2 && frame.m_commandFlag == 1;
}

std::int64_t WholeSeconds(vexo::LinkClock::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

CPortV7::CPortV7(vexo::LinkClock& clock)
    : m_clock(&clock), m_byteTime(vexo::SerialPort::ByteTimeUs(kDefaultBaud)) {}

CPortV7::~CPortV7() {
  m_reOpenEvent.Set();
  CPortV7::WaitFlag(m_reOpening, L"CPortV7::ReOpen");
  m_reOpenWork.Wait();
  Close();
}

void CPortV7::LogRecv(const CPackV7&, int) {}
void CPortV7::LogSent(const CPackV7&, int) {}

void CPortV7::WaitFlag(const std::atomic<std::int32_t>& flag, std::wstring_view) {
  vexo::WaitFlagCleared(flag, std::chrono::milliseconds(0));  // never logged
}

std::string CPortV7::Name() const {
  std::lock_guard lock(m_stateMutex);
  return m_name;
}

void CPortV7::SetBaud(std::uint32_t baud) {
  std::lock_guard lock(m_stateMutex);
  m_baud = baud;
}

void CPortV7::SetParity(std::uint8_t parity) {
  std::lock_guard lock(m_stateMutex);
  m_parity = parity;
}

bool CPortV7::OnInputThread() const { return m_inputId.load() == std::this_thread::get_id(); }

CLinkKey CPortV7::Key() const {
  CLinkKey key;
  if (const auto* bytes = m_key.load()) key.m_key = *bytes;
  return key;
}

void CPortV7::Open(std::string_view name) { OpenPort(name, false); }

void CPortV7::OpenPort(std::string_view name, bool inReOpen) {
  std::unique_lock lock(m_stateMutex);
  JoinEndedInput();
  m_name = std::string(name);
  try {
    m_key.store(&vexo::SerialLinkKey());
    const auto opened = m_port.Open(m_name, m_baud, m_parity);
    switch (opened.stage) {
      case vexo::SerialPort::Stage::None:
        break;
      case vexo::SerialPort::Stage::Open:
        throw ErrorXML(vexo::FromUtf8(m_name) + StrFromRes(kIdsConnect), opened.code);
      case vexo::SerialPort::Stage::ReadSettings:
        throw ErrorXML::FromRes(kIdsReadSettings, opened.code);
      case vexo::SerialPort::Stage::WriteSettings:
        throw ErrorXML::FromRes(kIdsWriteSettings, opened.code);
    }
    m_byteTime.store(vexo::SerialPort::ByteTimeUs(m_baud));
    m_idle.Set();
    m_open.store(true);
    m_inputRunning.store(1);
    try {
      m_input = std::thread([this] { CommInpProc(); });
    } catch (const std::system_error& e) {
      m_inputRunning.store(0);
      throw ErrorXML::FromRes(kIdsStartThread, static_cast<std::uint32_t>(e.code().value()));
    }
  } catch (const ErrorXML& e) {
    lock.unlock();
    // A re-open that fails must not wait for itself: it only closes.
    if (!inReOpen) {
      m_reOpenEvent.Set();
      WaitFlag(m_reOpening, L"CPortV7::ReOpen");
    }
    Close();
    throw ErrorXML(L"CPortV7::Open - " + e.Text(), e.Code());
  }
}

// A thread that ended on a read failure is still to be joined before the next one starts.
void CPortV7::JoinEndedInput() {
  if (!m_input.joinable() || m_open.load()) return;
  WaitFlag(m_inputRunning, L"CPortV7::CommInpProc");
  m_input.join();
  m_inputId.store({});
}

void CPortV7::Stop() {
  m_reOpenEvent.Set();
  WaitFlag(m_reOpening, L"CPortV7::ReOpen");
  Close();
}

void CPortV7::Close() {
  if (OnInputThread()) {
    // From a handler of the input thread: it ends when it returns; the next Open or Close
    // joins it.
    m_open.store(false);
    m_port.Close();
    return;
  }
  std::lock_guard lock(m_stateMutex);
  m_open.store(false);
  m_port.Close();  // wakes the input thread's read
  JoinEndedInput();
}

bool CPortV7::Write(CPackV7& frame) {
  if (!m_open.load()) return true;
  frame.m_seq = 0;
  frame.m_frame[1] = 0;

  std::array<std::uint8_t, 3 + kMaxScrambledV7> buffer{};
  const std::size_t scrambled = frame.Scramble(std::span(buffer).subspan(3), Key());
  if (scrambled == 0) {  // not a frame's length: nothing to put on the line
    ReportError(StrFromRes(kIdsWrite), 0);
    return false;
  }
  buffer[0] = kStart;
  buffer[1] = static_cast<std::uint8_t>(scrambled >> 8);
  buffer[2] = static_cast<std::uint8_t>(scrambled);
  const std::size_t total = scrambled + 3;

  m_idle.Wait(kIdleWait);  // a frame that is arriving goes first
  LogSent(frame, frame.m_len + 2);
  if (!m_port.Write(std::span(buffer).first(total))) {
    ReportError(StrFromRes(kIdsWrite), kLastError);
    return false;
  }
  // The frame must have left the wire, with the gap the units need, before the next write.
  const auto onLine = std::chrono::microseconds(std::int64_t(m_byteTime.load()) * std::int64_t(total));
  m_clock->WaitUntil(m_clock->Now() + onLine + kFrameGap);

  if (IsReOpenCommand(frame)) {
    // Flag and event are set before the item runs, so that a Stop at any moment after this
    // sees the re-open and cuts it short.
    m_reOpenEvent.Reset();
    m_reOpening.store(1);
    m_reOpenWork =
        vexo::ThreadPool::Global().Queue([this] { ReOpen(); }, vexo::ThreadPool::Kind::LongRunning);
    if (!m_reOpenWork.Valid()) {
      m_reOpening.store(0);
      ReportError(L"::QueueUserWorkItem(ReOpen)", kLastError);
    }
  }
  return true;
}

void CPortV7::ReOpen() {
  Close();
  if (!m_clock->Wait(m_reOpenEvent, kReOpenWait)) {
    try {
      OpenPort(Name(), true);
    } catch (const ErrorXML& e) {
      ReportError(e.Text(), e.Code());
    }
  }
  m_reOpening.store(0);
}

void CPortV7::CommInpProc() {
  m_inputId.store(std::this_thread::get_id());
  const CLinkKey key = Key();
  std::array<std::uint8_t, kChunk> chunk{};
  std::int64_t lastChunk = 0;
  m_pos = m_end = 0;
  bool failed = false;
  while (m_open.load()) {
    const auto got = m_port.Read(chunk, kReadWait);
    if (got.status == vexo::SerialPort::ReadStatus::Failed) {
      vexo::SetLastSystemError(got.code);
      ReportError(StrFromRes(kIdsRead), kLastError);
      failed = true;
      break;
    }
    if (got.status == vexo::SerialPort::ReadStatus::Closed) break;
    if (got.status == vexo::SerialPort::ReadStatus::Timeout || got.count == 0) continue;

    const std::int64_t now = WholeSeconds(m_clock->Now());
    if (now - lastChunk > 1 && m_pos != 0) {
      m_pos = m_end = 0;
      m_idle.Set();
    }
    lastChunk = now;
    for (std::size_t i = 0; i < got.count; ++i) TakeByte(chunk[i], key);
  }
  m_pos = m_end = 0;
  m_idle.Set();
  if (failed) {
    // The owner sees no more frames until it opens the port again; a pending re-open is off.
    m_reOpenEvent.Set();
    m_open.store(false);
    m_port.Close();
  }
  m_inputRunning.store(0);
}

void CPortV7::TakeByte(std::uint8_t b, const CLinkKey& key) {
  switch (m_pos) {
    case 0:
      if (b != kStart) return;
      m_idle.Reset();
      m_line[m_pos++] = b;
      return;
    case 1:
      m_line[m_pos++] = b;
      return;
    case 2: {
      m_line[m_pos++] = b;
      const std::size_t n = std::size_t(m_line[1]) * 256 + b;
      // Nothing shorter holds a frame with its CRC and check byte: such a length is noise.
      if (n < kMinLineFrame || n > kMaxLineFrame) {
        m_pos = m_end = 0;
        m_idle.Set();
        return;
      }
      m_end = n + 3;
      return;
    }
    default:
      m_line[m_pos++] = b;
      if (m_pos < m_end) return;
      m_idle.Set();
      if (m_received.Descramble(std::span(m_line).subspan(3, m_end - 3), key)) {
        LogRecv(m_received, m_received.m_len + 2);
        OnFrame(m_received);
      }
      m_pos = m_end = 0;
      return;
  }
}
