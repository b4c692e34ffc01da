#include "common/link/log/BaseLog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "platform/time/LocalTime.h"

namespace {
// PutAnsi converts its text in pieces of this many bytes.
constexpr std::size_t kAnsiPieceBytes = 1024;
// The writer's pause after a batch: how late a line of a slow stream may reach the file.
constexpr std::chrono::milliseconds kNap(5);

std::atomic<std::uint64_t> g_stampOwners{0};

// A thread's latest stamps; a few, for the threads that write to more than one log.
struct StampSlot {
  std::uint64_t owner = 0;
  std::time_t second = 0;
  std::wstring text;
};
thread_local std::array<StampSlot, 4> t_stamps;
thread_local std::size_t t_nextStamp = 0;
}  // namespace

namespace vexo {
namespace {

constexpr std::size_t kPieceUnits = 1024;
// The conversion buffer holds 2050 bytes; a piece is written when it needs 1 to 2049 of them.
constexpr std::size_t kPieceBytes = 2049;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Shortens a cut at `end` by one unit when it would part a surrogate pair.
std::size_t KeepPair(std::u16string_view units, std::size_t end) {
  if (end > 1 && end < units.size() && IsHigh(units[end - 1]) && IsLow(units[end])) return end - 1;
  return end;
}

void AppendPiece(std::u16string_view piece, std::vector<std::string>& out) {
  std::string bytes = ToUtf8(FromUtf16(piece));
  if (bytes.empty()) return;
  if (bytes.size() <= kPieceBytes || piece.size() < 2) {
    out.push_back(std::move(bytes));
    return;
  }
  const std::size_t half = KeepPair(piece, piece.size() / 2);
  AppendPiece(piece.substr(0, half), out);
  AppendPiece(piece.substr(half), out);
}

// A piece of characters of the basic plane outside the surrogates: one unit each, so that its
// halves never part a pair.
void AppendPlainPiece(std::wstring_view piece, std::vector<std::string>& out) {
  std::string bytes = ToUtf8(piece);
  if (bytes.empty()) return;
  if (bytes.size() <= kPieceBytes || piece.size() < 2) {
    out.push_back(std::move(bytes));
    return;
  }
  AppendPlainPiece(piece.substr(0, piece.size() / 2), out);
  AppendPlainPiece(piece.substr(piece.size() / 2), out);
}

bool OneUnitEach(std::wstring_view line) {
  return std::all_of(line.begin(), line.end(), [](wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    return u < 0xD800 || (u >= 0xE000 && u <= 0xFFFF);
  });
}

}  // namespace

std::vector<std::string> EncodeLogPieces(std::wstring_view line) {
  // Nearly every line: its characters are its UTF-16 units, and it is cut and encoded without
  // going through UTF-16 twice (the remote log writes every datagram).
  if (OneUnitEach(line)) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < line.size(); i += kPieceUnits)
      AppendPlainPiece(line.substr(i, kPieceUnits), out);
    return out;
  }
  const std::u16string units = ToUtf16(line);
  const std::u16string_view all(units);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < all.size();) {
    const std::size_t end = KeepPair(all, std::min(all.size(), i + kPieceUnits));
    AppendPiece(all.substr(i, end - i), out);
    i = end;
  }
  return out;
}

}  // namespace vexo

CBaseLog::CBaseLog(std::uint64_t rollOverBytes)
    : m_rollOverBytes(rollOverBytes), m_stampOwner(++g_stampOwners) {}

CBaseLog::~CBaseLog() { Stop(); }

bool CBaseLog::Start() {
  std::lock_guard life(m_lifeMutex);
  if (m_running && !m_writer.Done()) return true;
  // A writer that ended on its own (no file after a roll-over) is gone before a new one starts.
  m_writer.Wait();
  if (m_stream.is_open()) m_stream.close();
  m_stream.clear();
  if (!OpenAtEnd(FindLast())) return false;
  m_running = true;
  m_writer = vexo::ThreadPool::Global().Queue([this] { WriterLoop(); }, vexo::ThreadPool::Kind::LongRunning);
  if (!m_writer.Valid()) {
    Stop();
    return false;
  }
  return true;
}

void CBaseLog::Stop() {
  std::lock_guard life(m_lifeMutex);
  if (m_running) WaitDrained(std::chrono::milliseconds(100));
  {
    std::lock_guard lock(m_idleMutex);
    m_running = false;
  }
  // Whoever waits for the drain learns that none will come from this writer.
  m_idleCv.notify_all();
  m_queue.Wake();
  // The writer may be in the middle of a line or a roll-over: the stream is its until it ends.
  m_writer.Wait();
  if (m_stream.is_open()) m_stream.close();
}

bool CBaseLog::Put(std::wstring_view text) {
  const std::wstring& stamp = CachedStamp();
  std::wstring line;
  line.reserve(stamp.size() + text.size());
  line += stamp;
  line += text;
  PutLine(std::move(line));
  return true;
}

bool CBaseLog::PutAnsi(std::string_view text8) {
  std::wstring text;
  for (std::size_t i = 0; i < text8.size(); i += kAnsiPieceBytes)
    text += vexo::FromUtf8(text8.substr(i, kAnsiPieceBytes));
  return Put(text);
}

std::wstring CBaseLog::PutHex(std::wstring_view prefix, std::span<const std::uint8_t> bytes) {
  std::wstring out(prefix);
  for (const std::uint8_t b : bytes) out += vexo::Format(L" %02X", b);
  return out;
}

bool CBaseLog::WaitDrained(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_idleMutex);
  const auto drained = [this] { return !m_busy && m_queue.Size() == 0; };
  m_idleCv.wait_for(lock, timeout, [&] { return !m_running || drained(); });
  return m_running && drained();
}

std::wstring CBaseLog::Stamp(const char* pattern) const {
  if (std::strcmp(pattern, kStampPattern) == 0) return CachedStamp();
  const auto now = m_clock ? m_clock() : std::chrono::system_clock::now();
  return vexo::FromUtf8(vexo::FormatLocalTime(now, pattern));
}

const std::wstring& CBaseLog::CachedStamp() const {
  const auto now = m_clock ? m_clock() : std::chrono::system_clock::now();
  const std::time_t second = std::chrono::system_clock::to_time_t(now);
  StampSlot* mine = nullptr;
  for (auto& slot : t_stamps) {
    if (slot.owner != m_stampOwner) continue;
    if (slot.second == second) return slot.text;
    mine = &slot;
  }
  if (!mine) mine = &t_stamps[t_nextStamp++ % t_stamps.size()];
  mine->owner = m_stampOwner;
  mine->second = second;
  mine->text =
      vexo::FromUtf8(vexo::FormatLocalTime(std::chrono::system_clock::from_time_t(second), kStampPattern));
  return mine->text;
}

bool CBaseLog::OpenAtEnd(int number) {
  if (!Open(number)) return false;
  // Appending alone leaves the position at 0 until the first write; the size check needs the end.
  m_stream.seekp(0, std::ios::end);
  const auto pos = m_stream.tellp();
  m_size = pos == std::streampos(-1) ? 0 : static_cast<std::uint64_t>(std::streamoff(pos));
  // A file without a position (a pipe) still takes lines: the failed seek must not stop them.
  if (pos == std::streampos(-1)) m_stream.clear();
  return m_stream.is_open();
}

void CBaseLog::WriterLoop() {
  bool keep = true;
  while (keep && m_running) {
    m_queue.WaitNotEmpty();
    {
      std::lock_guard lock(m_idleMutex);
      m_busy = true;
    }
    // Every line waiting now goes before one flush: at the remote log's rates a flush (and a
    // wake) per line was most of the writer's time, and a line is no safer in the stream's
    // buffer than in the queue.
    std::wstring line;
    while (keep && m_queue.TakeInto(line)) {
      // A line taken after Stop is dropped, unless the log drains: the stream is about to close.
      if (!m_running && !m_drainAtStop)
        keep = false;
      else
        keep = WriteLine(line);
    }
    if (m_stream.is_open()) m_stream.flush();
    {
      std::lock_guard lock(m_idleMutex);
      m_busy = false;
      if (!keep) m_running = false;
    }
    m_idleCv.notify_all();
    // Lets a stream of lines gather, so that the next batch costs one wake.
    if (keep && m_running) m_queue.Nap(kNap);
  }
  if (keep && m_drainAtStop) {
    // Stop ended the loop: what waited when it did goes into the file before it closes.
    std::wstring line;
    while (keep && m_queue.TakeInto(line)) keep = WriteLine(line);
    if (m_stream.is_open()) m_stream.flush();
  }
}

bool CBaseLog::WriteLine(const std::wstring& line) {
  if (!m_stream.is_open()) return true;
  if (m_size >= m_rollOverBytes) {
    m_stream.close();
    m_stream.clear();
    const int last = FindLast();
    DeleteOld(last - kFilesKept);
    if (!OpenAtEnd(last + 1)) return false;
  }
  if (vexo::OneUnitEach(line)) {
    // Its pieces joined are its plain conversion: written from one buffer the writer keeps.
    m_bytes.resize(3 * line.size());
    const std::size_t n = vexo::ToUtf8Into(line, m_bytes.data());
    m_stream.write(m_bytes.data(), std::streamsize(n));
    m_size += n;
  } else {
    for (const auto& piece : vexo::EncodeLogPieces(line)) {
      m_stream.write(piece.data(), std::streamsize(piece.size()));
      m_size += piece.size();
    }
  }
  m_stream.put('\n');
  ++m_size;
  return true;
}
