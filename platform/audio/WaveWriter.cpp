/*
 * Writes a voice recording to a temporary file and puts it in place only once it is complete. Open
 * creates the temporary and writes a 44-byte header with a data size of zero, Append adds samples
 * and counts their bytes in m_dataBytes, and Close patches both sizes from that count, syncs and
 * renames. A set m_file marks the stream as open; a failed Append is remembered in m_failed until
 * Close.
 */
#include "platform/audio/WaveWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <system_error>

namespace vexo {
namespace {

constexpr std::uint32_t kRate = 8000;
constexpr std::uint16_t kAlign = 2;
constexpr std::size_t kDataSizeAt = 40;
constexpr std::size_t kRiffSizeAt = 4;
constexpr std::size_t kHeaderBytes = 44;

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, std::uint16_t(v));
  Put16(p + 2, std::uint16_t(v >> 16));
}

bool WriteAll(std::FILE* f, const void* bytes, std::size_t n) { return std::fwrite(bytes, 1, n, f) == n; }

bool WriteAt(std::FILE* f, std::size_t at, std::uint32_t value) {
  std::array<std::uint8_t, 4> b{};
  Put32(b.data(), value);
  return std::fseek(f, long(at), SEEK_SET) == 0 && WriteAll(f, b.data(), b.size());
}

}  // namespace

WaveStreamWriter::~WaveStreamWriter() { Abandon(); }

void WaveStreamWriter::Abandon() {
  if (!m_file) return;
  std::fclose(m_file);
  m_file = nullptr;
  std::error_code ec;
  std::filesystem::remove(m_temp, ec);
}

int WaveStreamWriter::Open(const std::filesystem::path& path) {
  // A stream still open is dropped together with its temporary, since m_temp can name only one
  // file.
  Abandon();
  m_target = path;
  m_dataBytes = 0;
  m_failed = false;
  // In the target's own directory, so that the rename in Close stays within one file system. For
  // talk.wav this is .talk.wav.part- and six characters that mkstemp fills in place.
  std::string name = (path.parent_path() / ("." + path.filename().string() + ".part-XXXXXX")).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return kCreate;
  m_temp = name;
  ::fchmod(fd, 0644);
  m_file = ::fdopen(fd, "w+b");
  // Abandon does nothing while m_file is null, so the descriptor and the temporary are released
  // here.
  if (!m_file) {
    ::close(fd);
    std::error_code ec;
    std::filesystem::remove(m_temp, ec);
    return kCreate;
  }
  // Long talks go out in large writes rather than the library's small default ones.
  std::setvbuf(m_file, nullptr, _IOFBF, std::size_t{1} << 16);
  std::array<std::uint8_t, kHeaderBytes> h{};
  std::copy_n("RIFF", 4, h.begin());
  // 36 for an empty stream: "WAVE", the format chunk's 8-byte head and 16-byte body, and the data
  // chunk's head.
  Put32(&h[4], 4 + 8 + 16 + 8);
  std::copy_n("WAVE", 4, h.begin() + 8);
  std::copy_n("fmt ", 4, h.begin() + 12);
  Put32(&h[16], 16);
  Put16(&h[20], 1);  // PCM
  Put16(&h[22], 1);  // mono
  Put32(&h[24], kRate);
  Put32(&h[28], kRate * kAlign);
  Put16(&h[32], kAlign);
  Put16(&h[34], 16);
  std::copy_n("data", 4, h.begin() + 36);
  Put32(&h[40], 0);
  const struct {
    std::size_t from, to;
    int step;
  } parts[] = {{0, 12, kRiff}, {12, 20, kFmtChunk}, {20, 36, kFmtBytes}, {36, 44, kDataChunk}};
  for (const auto& part : parts)
    if (!WriteAll(m_file, h.data() + part.from, part.to - part.from)) {
      Abandon();
      return part.step;
    }
  return 0;
}

bool WaveStreamWriter::Append(std::span<const std::int16_t> samples) {
  if (!m_file) return false;
  std::array<std::uint8_t, 2 * 960> buf{};
  while (!samples.empty()) {
    const std::size_t n = std::min(samples.size(), buf.size() / 2);
    for (std::size_t i = 0; i < n; ++i) Put16(&buf[2 * i], std::uint16_t(samples[i]));
    if (!WriteAll(m_file, buf.data(), 2 * n)) {
      m_failed = true;
      return false;
    }
    m_dataBytes += std::uint32_t(2 * n);
    samples = samples.subspan(n);
  }
  return true;
}

int WaveStreamWriter::Close() {
  if (!m_file) return 0;
  int first = 0;
  const auto step = [&first](bool ok, int id) {
    if (!ok && !first) first = id;
  };
  // After a failed Append the flush is skipped and the step counts as failed, so a recording with
  // a gap is not renamed into place.
  step(!m_failed && std::fflush(m_file) == 0, kFlush);
  step(WriteAt(m_file, kDataSizeAt, m_dataBytes), kDataSize);
  // One second is 8000 samples: 16000 data bytes, and 44 - 8 + 16000 = 16036 here.
  step(WriteAt(m_file, kRiffSizeAt, std::uint32_t(kHeaderBytes - 8 + m_dataBytes)), kRiffSize);
  // The patched sizes may still sit in the stdio buffer, and fsync covers only what fflush has
  // handed to the system.
  step(std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0, kSync);
  std::fclose(m_file);
  m_file = nullptr;
  // A file whose sizes could not be written never replaces the target.
  if (first) {
    std::error_code ec;
    std::filesystem::remove(m_temp, ec);
    return first;
  }
  std::error_code ec;
  std::filesystem::rename(m_temp, m_target, ec);
  if (ec) {
    std::filesystem::remove(m_temp, ec);
    return kRename;
  }
  return 0;
}

}  // namespace vexo
