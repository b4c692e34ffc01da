/*
 * Reads a firmware image whole, decodes the descriptor in its last 64 bytes and checks a file
 * before a run uses it. ReadFirmwareImage and ParseFirmwareTrailer answer with plain true or
 * false, while CheckFirmwareFile puts them in sequence and turns each failure into an ErrorXML
 * with its own text. Nothing is kept between calls; the image and the decoded values live in the
 * caller's objects.
 */
#include "tools/firmware/FirmwareImage.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Builds the value low byte first whatever the host's byte order. The bytes are widened to
// unsigned before the shift, so a top byte of 0x80 or more does not run into a sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The file's size, or -1.
long SizeOf(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace

bool ReadFirmwareImage(const std::filesystem::path& path, FirmwareImage& image) {
  // Emptied before the first possible failure; the bytes are read into a local vector and moved in
  // only when complete.
  image.data.clear();
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  const long size = SizeOf(f.get());
  if (size < 0 || size % kImageBlock != 0) return false;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  // A file of no bytes passes the multiple-of-32 test and counts as read; ParseFirmwareTrailer
  // then turns it down for its size.
  if (!data.empty() && std::fread(data.data(), 1, data.size(), f.get()) != data.size()) return false;
  image.data = std::move(data);
  return true;
}

std::int64_t Seconds1900ToUnix(std::uint32_t seconds) {
  // For example 0x80000000 stays as it is and gives -61505152, in January 1968, while 0 is taken
  // as 2^32 and gives 2085978496, in February 2036.
  const std::int64_t era = (seconds & 0x80000000u) ? 0 : std::int64_t{1} << 32;
  return era + seconds - kSeconds1900To1970;
}

std::wstring LocalTimeText(std::int64_t unixSeconds, const char* format) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return {};
  char text[64];
  // strftime returns 0 when the result does not fit the 64 bytes, which yields an empty text.
  const std::size_t n = std::strftime(text, sizeof text, format, &local);
  return vexo::FromUtf8(std::string_view(text, n));
}

bool ParseFirmwareTrailer(const FirmwareImage& image, FirmwareTrailer& out, bool& crcMatches) {
  crcMatches = false;
  if (image.data.size() < kTrailerBytes) return false;
  // The size test above keeps this from pointing before the buffer; in a 96-byte image the
  // descriptor starts at 32.
  const std::uint8_t* d = image.data.data() + image.data.size() - kTrailerBytes;
  if (d[0] != 'I' || d[1] != 'F' || d[2] != 'D') return false;
  crcMatches = crc32(crc32(0L, Z_NULL, 0), d, 60) == Le32(d + 60);
  out = FirmwareTrailer{};
  out.create = Seconds1900ToUnix(Le32(d + 8));
  out.classId = d[12];
  out.platform = d[13];
  out.typ = d[14] | d[15] << 8;
  out.local = d[16];
  out.numProc = d[17];
  out.typProc = d[18];
  for (int i = 0; i < 4; ++i) out.version[i] = d[19 + i];
  out.hardBoot = d[23];
  out.softBoot = d[24];
  std::string text;
  // The text has eight bytes at most and needs no closing zero when it fills them.
  for (std::size_t i = 36; i < 44 && d[i] != 0; ++i) text.push_back(static_cast<char>(d[i]));
  out.text = vexo::FromAnsi(text);
  return true;
}

FirmwareTrailer CheckFirmwareFile(const std::filesystem::path& path, std::wstring& logLine) {
  const std::wstring name = vexo::FromUtf8(path.string());
  {
    // Opened here just to tell the causes apart; the handle closes with this block, before
    // ReadFirmwareImage opens the path again.
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) throw ErrorXML(L"Ошибка при открытии файла " + name, static_cast<std::uint32_t>(errno));
    const long size = SizeOf(f.get());
    if (size < 0)
      throw ErrorXML(L"Ошибка при определении размера файла " + name, static_cast<std::uint32_t>(errno));
    if (size % kImageBlock != 0) throw ErrorXML(L"Длина файла образа микропрограммы не кратна 32" + name, 0);
  }
  FirmwareImage image;
  if (!ReadFirmwareImage(path, image)) throw ErrorXML(L"Ошибка при открытии файла " + name, 0);
  FirmwareTrailer t;
  bool crc = false;
  if (!ParseFirmwareTrailer(image, t, crc))
    throw ErrorXML(
        L"Микропрограмма не содержит описателя, загрузка этой микропрограммы может повредить устройство" +
            name,
        0);
  if (!crc) throw ErrorXML(L"Неверная контрольная сумма IFD описателя микропрограммы" + name, 0);
  logLine = L"Create=" + LocalTimeText(t.create, "%d.%m.%Y") +
            vexo::Format(
                L" Class=%d Platform=%d Typ=%d, m_Local=%d NumProc=%d TypProc=%d Version=%d.%d.%d.%d "
                L"HardBoot=%d SoftBoot=%d ",
                t.classId, t.platform, t.typ, t.local, t.numProc, t.typProc, t.version[0], t.version[1],
                t.version[2], t.version[3], t.hardBoot, t.softBoot) +
            t.text;
  return t;
}
