/*
 * Turns the bytes of a RIFF WAVE file into a WaveSound. ReadWaveFile checks the size, loads the
 * file and hands the bytes to ReadWave, which checks the outer header and then walks the chunks
 * with a second reader limited to the RIFF body. A format chunk has to come before the samples,
 * since it gives the frame size by which they are trimmed; the first data chunk ends the walk.
 * Refusals leave through Fail, which sets the reason and returns nothing.
 */
#include "platform/audio/Wave.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/bytes/ByteReader.h"
#include "platform/files/AtomicFile.h"

namespace vexo {

namespace {

constexpr std::uint16_t kFormatPcm = 1;

std::optional<std::uint32_t> ReadU32Le(ByteReader& r) {
  const auto bytes = r.ReadBytes(4);
  if (!bytes) return std::nullopt;
  const auto& b = *bytes;
  // The casts come before the shifts, because a top byte of 0x80 or more shifted as a plain int
  // would reach the sign bit. The bytes 40 1F 00 00 give 0x1F40, which is 8000.
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
         (std::uint32_t(b[3]) << 24);
}

bool Tag(ByteReader& r, const char* tag) {
  const auto bytes = r.ReadBytes(4);
  return bytes && std::memcmp(bytes->data(), tag, 4) == 0;
}

std::optional<WaveSound> Fail(WaveError* error, WaveError why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::wstring_view WaveErrorText(WaveError error) {
  switch (error) {
    case WaveError::kNone:
      return L"no error";
    case WaveError::kUnreadable:
      return L"the file cannot be read";
    case WaveError::kNotRiff:
      return L"not a RIFF WAVE file";
    case WaveError::kCutShort:
      return L"a chunk runs past the end of the file";
    case WaveError::kNoFormat:
      return L"no format chunk before the samples";
    case WaveError::kNotPcm:
      return L"not PCM";
    case WaveError::kBadFormat:
      return L"a format no device plays";
    case WaveError::kNoData:
      return L"no samples";
  }
  return L"?";
}

std::optional<WaveSound> ReadWave(std::span<const std::uint8_t> file, WaveError* error) {
  ByteReader r(file);
  if (!Tag(r, "RIFF")) return Fail(error, WaveError::kNotRiff);
  const auto riffSize = ReadU32Le(r);
  if (!riffSize) return Fail(error, WaveError::kNotRiff);
  if (*riffSize > r.Remaining()) return Fail(error, WaveError::kCutShort);
  // The size counts the four bytes of "WAVE", so refusing less than 4 also keeps the subtraction
  // below from wrapping.
  if (*riffSize < 4 || !Tag(r, "WAVE")) return Fail(error, WaveError::kNotRiff);
  // The chunks lie within the RIFF chunk; bytes after it are not the file's.
  ByteReader chunks(file.subspan(r.Position(), *riffSize - 4));

  // Stays empty until a format chunk passes its checks; a later one that comes before the samples
  // replaces it.
  std::optional<WaveSound> format;
  while (chunks.Remaining() > 0) {
    const auto id = chunks.ReadBytes(4);
    const auto size = ReadU32Le(chunks);
    if (!id || !size) return Fail(error, WaveError::kCutShort);
    const auto body = chunks.ReadBytes(*size);
    if (!body) return Fail(error, WaveError::kCutShort);
    // A chunk of odd length is padded to even; a file may end without the pad.
    if (*size % 2 && chunks.Remaining() > 0) chunks.Skip(1);

    if (std::memcmp(id->data(), "fmt ", 4) == 0) {
      ByteReader f(*body);
      const auto tag = f.ReadU16Le();
      const auto channels = f.ReadU16Le();
      const auto rate = ReadU32Le(f);
      const auto byteRate = ReadU32Le(f);
      const auto blockAlign = f.ReadU16Le();
      const auto bits = f.ReadU16Le();
      if (!tag || !channels || !rate || !byteRate || !blockAlign || !bits)
        return Fail(error, WaveError::kNoFormat);
      if (*tag != kFormatPcm) return Fail(error, WaveError::kNotPcm);
      // The block size must agree with the other fields: 16 bit stereo needs 2 * 2 = 4. Past this
      // test a frame is 1, 2 or 4 bytes, so the remainder taken below never divides by zero.
      if ((*channels != 1 && *channels != 2) || (*bits != 8 && *bits != 16) || *rate < 1000 ||
          *rate > 384000 || *blockAlign != *channels * (*bits / 8))
        return Fail(error, WaveError::kBadFormat);
      format = WaveSound{*channels, *rate, *bits, {}};
    } else if (std::memcmp(id->data(), "data", 4) == 0) {
      if (!format) return Fail(error, WaveError::kNoFormat);
      // Six bytes of 4-byte frames keep 6 - 6 % 4 = 4. An empty data chunk still gives a sound,
      // one without samples.
      const std::size_t whole = body->size() - body->size() % format->FrameBytes();
      format->samples.assign(body->begin(), body->begin() + static_cast<std::ptrdiff_t>(whole));
      if (error) *error = WaveError::kNone;
      return format;
    }
  }
  return Fail(error, format ? WaveError::kNoData : WaveError::kNoFormat);
}

std::optional<WaveSound> ReadWaveFile(const std::filesystem::path& path, WaveError* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // Tested before the load, so an oversized file is refused without being read into memory.
  if (ec || size > kMaxWaveFile) return Fail(error, WaveError::kUnreadable);
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return Fail(error, WaveError::kUnreadable);
  return ReadWave(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), error);
}

}  // namespace vexo
