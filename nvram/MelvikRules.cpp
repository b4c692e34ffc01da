/*
 * Works out the decisions behind the windows from plain values; just saving and loading reach the
 * disk. The scroll functions share the ScrollSteps made from the two heights and return moves to
 * add to the position, except the drag, which returns the position itself. Identifier and port
 * pass through one number reader and then a range check. One table of controls, bytes and masks
 * serves both the highlight test and the list of controls it may paint.
 */
#include "nvram/MelvikRules.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <system_error>

#include "nvram/NvramModel.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo::nvram {

namespace {

int Step(int value) { return value < 6 ? 5 : value; }

// The move towards the top (a negative step) or the bottom by at most `step`.
int Up(int pos, int step) {
  // The move stops at the top: from 3, a step of 5 gives -3.
  if (pos < 1) return 0;
  return step >= pos ? -pos : -step;
}
int Down(int pos, int max, int step) {
  // The move stops at the bottom: from 197 of 200, a step of 10 gives 3. A negative max, from a
  // page shorter than its client area, gives no move from 0.
  if (pos >= max) return 0;
  return step >= max - pos ? max - pos : step;
}

// The C library's reading of a decimal number: leading blanks and a sign, digits up to the first
// other character; no digits give 0. Saturates instead of overflowing.
std::int64_t Atoi(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  std::int64_t v = 0;
  // The cap keeps the next multiplication far inside 64 bits and lies above the limits the callers
  // check, so an overlong number is refused instead of wrapping round to a valid one.
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    v = std::min<std::int64_t>(v * 10 + (text[i] - L'0'), 1'000'000'000'000);
  return negative ? -v : v;
}

std::wstring SystemText(int error) { return FromUtf8(std::system_category().message(error)); }

// Closes the file on every way out of the scope, after the return value with its errno text has
// been built.
struct File {
  explicit File(std::FILE* f) : f(f) {}
  ~File() {
    if (f) std::fclose(f);
  }
  std::FILE* f;
};

// The fields the byte page shows, by their control: byte and mask, 0 for the whole byte.
struct ControlField {
  std::int32_t id;
  std::uint8_t byte, mask;
};
constexpr ControlField kFields[] = {
    {17171, 13, 0x01}, {17172, 13, 0x02}, {17173, 13, 0x04}, {17317, 13, 0x08}, {17174, 17, 0},
    {17175, 26, 0x01}, {17176, 26, 0x02}, {17177, 26, 0x04}, {17178, 26, 0x08}, {17247, 26, 0x10},
    {17179, 26, 0x20}, {17180, 26, 0x40}, {17181, 26, 0x80}, {17182, 27, 0x01}, {17183, 27, 0x02},
    {17184, 27, 0x04}, {17185, 27, 0x08}, {17251, 27, 0x20}, {17249, 27, 0x40}, {17297, 27, 0x80},
    {17190, 2, 0},     {17191, 3, 0},     {17312, 4, 0},     {17193, 5, 0},     {17195, 6, 0},
    {17197, 7, 0},     {17199, 8, 0},     {17201, 9, 0},     {17203, 10, 0},    {17205, 11, 0},
    {17206, 12, 0},    {17208, 14, 0},    {17209, 15, 0},    {17210, 16, 0},
};
constexpr std::int32_t kLegend = 17316;

}  // namespace

ScrollSteps ScrollStepsOf(int fullHeight, int clientHeight) {
  const int max = fullHeight - clientHeight;
  return {max, Step(max / 20), Step(max / 10)};
}

int ScrollMove(int code, int pos, const ScrollSteps& s, int thumb) {
  switch (code) {
    case kLineUp:
      return Up(pos, s.line);
    case kLineDown:
      return Down(pos, s.max, s.line);
    case kPageUp:
      return Up(pos, s.page);
    case kPageDown:
      return Down(pos, s.max, s.page);
    case kThumbPosition:
    case kThumbTrack:
      // The thumb codes bring a position, not a distance, so the move is the difference.
      return thumb - pos;
    default:
      return 0;
  }
}

int WheelMove(int delta, int pos, const ScrollSteps& s) {
  return delta < 0 ? Down(pos, s.max, s.line) : Up(pos, s.line);
}

int DragTo(int pos, int lastY, int y, const ScrollSteps& s) {
  // The page follows the pointer: at 100, a drag from y 50 up to y 30 leads to 120. The inner max
  // keeps the clamp's upper bound from falling below its lower one, which std::clamp does not
  // allow.
  return std::clamp(pos + (lastY - y), 0, std::max(s.max, 0));
}

bool IsKeyAcceptable(std::wstring_view key) {
  if (key.size() < 8) return false;
  bool letter = false, digit = false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    // The range 0x400 to 0x4FF is Cyrillic, accepted as letters even where the current C locale's
    // iswalpha does not know them.
    if (std::iswalpha(static_cast<wint_t>(key[i])) || (key[i] >= 0x400 && key[i] <= 0x4FF)) letter = true;
    if (key[i] >= L'0' && key[i] <= L'9') digit = true;
    if (i >= 2 && key[i] == key[i - 1] && key[i] == key[i - 2]) return false;
  }
  return letter && digit;
}

std::optional<std::int64_t> UnitIdentFromText(std::wstring_view text) {
  // Text without digits reads as 0 and is refused by the range check; what follows the digits is
  // ignored, so "123x" gives 123.
  const std::int64_t v = Atoi(text);
  if (v < 1 || v > kMaxIdent) return std::nullopt;
  return v;
}

std::optional<int> PortFromText(std::wstring_view text) {
  const std::int64_t v = Atoi(text);
  if (v < 1 || v > 65535) return std::nullopt;
  return static_cast<int>(v);
}

bool ExitAsks(std::int32_t access, const NvramImage& image, const NvramImage& imageRead) {
  return access != kAccessViewOnly && image != imageRead;
}

NvramImage ToDefaultImage(const NvramImage& image, const NvramImage& defaults) {
  NvramImage out = defaults;
  out[NvramModel::kTableByte] = image[NvramModel::kTableByte];
  return out;
}

bool Highlighted(std::int32_t controlId, const NvramModel& model) {
  if (controlId == kLegend) return true;
  // Without valid defaults there is nothing to compare with, and the legend alone is painted.
  if (!model.m_bDefaultsValid) return false;
  for (const ControlField& f : kFields) {
    if (f.id != controlId) continue;
    if (f.mask == 0) return model.m_image[f.byte] != model.m_imageDefault[f.byte];
    return !model.MatchesDefault(model.m_image[f.byte], model.m_imageDefault[f.byte], f.mask);
  }
  return false;
}

const std::vector<std::int32_t>& HighlightedControls() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const std::vector<std::int32_t> ids = [] {
    std::vector<std::int32_t> v;
    for (const ControlField& f : kFields) v.push_back(f.id);
    v.push_back(kLegend);
    return v;
  }();
  return ids;
}

std::wstring OfferedNvramFileName(const MelvikLine& line, int year, int month, int day) {
  // Zero padding makes the names of one lift sort by date.
  const std::wstring date = Format(L"%04d-%02d-%02d", year, month, day);
  if (line.lift >= 1) return Format(L"%d_", line.lift) + date + L".046";
  return Format(L"%d;%d;%d;%d_", line.subnet, line.um, line.slot, line.dev) + date + L".046";
}

std::filesystem::path NvramFilePath(const std::filesystem::path& typed) {
  const std::wstring text = FromUtf8(typed.string());
  // The search starts five characters from the end, so both "a.046" and "a.046x" are kept as
  // typed. The size test comes first because the subtraction would wrap on a shorter text.
  if (text.size() >= 5 && text.find(L".046", text.size() - 5) != std::wstring::npos) return typed;
  return std::filesystem::path(typed.string() + ".046");
}

std::optional<std::wstring> SaveNvramFile(const std::filesystem::path& path, const NvramImage& image) {
  int error = 0;
  if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), &error))
    return SystemText(error);
  return std::nullopt;
}

NvramFileLoad LoadNvramFile(const std::filesystem::path& path, NvramImage& image) {
  std::error_code ec;
  // An error in the check itself also reads as missing, since exists then returns false.
  if (!std::filesystem::exists(path, ec)) return {NvramFileLoad::Status::kMissing, {}};
  File file(std::fopen(path.c_str(), "rb"));
  if (!file.f) return {NvramFileLoad::Status::kFailed, SystemText(errno)};
  // Read into a separate buffer, so an error halfway leaves the caller's image untouched.
  NvramImage bytes{};
  const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file.f);
  if (std::ferror(file.f)) return {NvramFileLoad::Status::kFailed, SystemText(errno)};
  // A file of 10 bytes sets bytes 2 to 9; one of two bytes or fewer sets none and still counts as
  // loaded.
  for (std::size_t i = 2; i < n; ++i) image[i] = bytes[i];
  return {};
}

}  // namespace vexo::nvram
