/*
 * Loads a lift's check point records, decodes them and prepares the texts and grid values shown
 * for them. LoadCheckPoints drives the source and hands each entry to MakeCheckPoint, which makes
 * either a long record with signal samples or a short one with raw bytes and a flag word. The
 * shortForm flag then decides how RowText and MakeGridValues read the record. The functions at the
 * end lay out key captions and a display position bar, and share no state with the records.
 */
#include "console/views/CheckPoints.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"

namespace vexo::views {

namespace {

constexpr std::size_t kMinLength = 9;
constexpr std::size_t kLongLength = 16;
constexpr std::size_t kShortCodeLength = 12;  // a longer record must have a known code
constexpr std::uint32_t kMaxCode = 31;
// MakeCheckPoint clears this bit in each sample's signal word.
constexpr std::uint16_t kCallBit = 1u << 11;

constexpr std::array<std::uint32_t, 32> kKindIds = {12126, 12102, 12103, 12104, 12105, 12127, 12128, 12129,
                                                    12130, 12106, 12107, 12108, 12109, 12110, 12111, 33015,
                                                    12113, 12114, 12115, 12116, 12117, 12118, 12119, 12125,
                                                    12131, 12132, 12121, 12122, 12123, 12124, 12135, 12136};

// The position of an entry is its bit number in flagWord, so the order must not change. The two
// numbers after the text id rank the entries in RowText.
constexpr std::array<FlagName, 24> kFlagNames = {{
    {12102, 1, 0}, {12103, 9, 0}, {12104, 4, 0}, {12105, 1, 1}, {12106, 9, 3}, {12107, 3, 0},
    {12108, 4, 1}, {12109, 6, 0}, {12110, 7, 1}, {12111, 5, 0}, {33015, 0, 0}, {12113, 5, 1},
    {12114, 5, 2}, {12115, 5, 3}, {12116, 2, 0}, {12117, 7, 0}, {12118, 6, 1}, {12119, 1, 2},
    {12120, 6, 2}, {12121, 6, 3}, {12122, 6, 4}, {12123, 9, 1}, {12124, 9, 2}, {12125, 7, 2},
}};

constexpr std::array<const wchar_t*, kGridColumns> kTitles = {
    L"101", L"STP1", L"STP2", L"DK1",  L"DK2", L"RKD", L"ROD",  L"RZD",
    L"DS1", L"DS2",  L"RD",   L"UKSL", L"ABL", L"MP",  L"CALL", L"PWR"};
// Column c shows signal bit kColumnBits[c], for example column 8, DS1, shows bit 14. Keep the
// order in step with kTitles.
constexpr std::array<int, kGridColumns> kColumnBits = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 8, 12, 9, 10, 11, 13};

}  // namespace

std::optional<TCheckPointRecord> MakeCheckPoint(std::int32_t lift, const CheckPointData& data) {
  const std::size_t n =
      std::min({static_cast<std::size_t>(data.length), data.bytes.size(), kCheckPointMaxBytes});
  // Bytes past the usable length read as 0, so a 9-byte record is decoded with zeros for its flag
  // bytes 9 to 11.
  const auto d = [&](std::size_t i) -> std::uint32_t { return i < n ? data.bytes[i] : 0; };
  if (n < kMinLength || data.lift != lift) return std::nullopt;
  // A code above kMaxCode is accepted only in a record of at most 12 bytes.
  if (d(0) > kMaxCode && n > kShortCodeLength) return std::nullopt;
  TCheckPointRecord r;
  r.code = d(0);
  r.time = data.time;
  if (n >= kLongLength) {
    for (std::size_t k = 0; k < r.samples.size(); ++k) {
      // Each sample takes three bytes from 1 + 3k: the low and high signal bytes, then the time.
      // Bytes 0x34 and 0x1A make 0x1A34, and clearing bit 11 leaves 0x1234.
      const auto word = static_cast<std::uint16_t>(d(1 + 3 * k) + 256 * d(2 + 3 * k));
      r.samples[k] = {static_cast<std::uint16_t>(word & ~kCallBit), d(3 + 3 * k)};
    }
  } else {
    r.shortForm = true;
    for (std::size_t i = 0; i < r.raw.size(); ++i) r.raw[i] = static_cast<std::uint8_t>(d(i));
    // Joins four six-bit groups into one word; the factors are shifts by 6, 12 and 18. A 2 in byte
    // 9 becomes 128, bit 7, the eighth entry of kFlagNames.
    r.flagWord = d(8) + 64 * d(9) + 4096 * d(10) + 262144 * d(11);
  }
  return r;
}

std::wstring KindText(std::uint32_t code) {
  return code < kKindIds.size() ? StrFromRes(kKindIds[code]) : L"";
}

const std::array<FlagName, 24>& FlagNames() { return kFlagNames; }

std::wstring RowText(const TCheckPointRecord& record) {
  if (!record.shortForm) return L" " + KindText(record.code);
  // Both start above every value in the table, so the first set flag is always taken. A later one
  // replaces it only if neither of its numbers is greater: (4, 0) replaces (9, 0), but (3, 0) does
  // not replace (1, 1). The outcome therefore depends on the table order.
  int byte = 10, bit = 10;
  const FlagName* choice = nullptr;
  for (std::size_t i = 0; i < kFlagNames.size(); ++i) {
    if (!(record.flagWord & (1u << i))) continue;
    const FlagName& e = kFlagNames[i];
    if (e.byte <= byte && e.bit <= bit) {
      choice = &e;
      byte = e.byte;
      bit = e.bit;
    }
  }
  return choice ? StrFromRes(choice->textId) : L"";
}

std::wstring TimeText(const OleDate& time) {
  const auto t = time.ToParts();
  if (!t) return L"";
  return Format(L"%02d.%02d.%04d %02d:%02d:%02d ", t->day, t->month, t->year, t->hour, t->minute, t->second);
}

// A mark takes precedence over the new state, and -1 stands for no picture.
int RowPicture(const TCheckPointRecord& record) { return record.marked ? 1 : record.isNew ? 0 : -1; }

void ToggleMark(TCheckPointRecord& record) {
  record.marked = !record.marked;
  // Marking also ends the new state, so removing the mark later leaves the row without a picture.
  record.isNew = false;
}

const std::array<const wchar_t*, kGridColumns>& GridTitles() { return kTitles; }
const std::array<int, kGridColumns>& GridColumnBits() { return kColumnBits; }

const std::array<std::wstring, 36>& GridLabels() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::array<std::wstring, 36> labels = [] {
    std::array<std::wstring, 36> a;
    for (int i = 0; i < 36; ++i) a[static_cast<std::size_t>(i)] = Format(L"%02d", i + 1);
    return a;
  }();
  return labels;
}

GridValues MakeGridValues(const TCheckPointRecord& record) {
  GridValues g;
  g.flagLayout = record.shortForm;
  g.flagWord = record.flagWord;
  if (!record.shortForm) {
    for (std::size_t r = 0; r < record.samples.size(); ++r) {
      for (std::size_t c = 0; c < kColumnBits.size(); ++c)
        g.cells[r * kGridColumns + c] = (record.samples[r].signal >> kColumnBits[c]) & 1;
      // The stored time is in tenths: 25 is shown as 2.5.
      g.values[r] =
          Format(L"%02.1f", static_cast<double>(static_cast<float>(record.samples[r].time) / 10.0f));
    }
    return g;
  }
  const auto& b = record.raw;
  std::size_t cell = 0;
  // The short form fills consecutive cells: four from byte 1, six from each of bytes 2 to 6, four
  // from byte 7, then three single bits. Bit 0 of byte 3 thus lands in cell 10. The order of these
  // steps fixes the cell numbers.
  for (int i = 2; i <= 5; ++i) g.cells[cell++] = (b[1] >> i) & 1;
  for (std::size_t byte = 2; byte <= 6; ++byte)
    for (int i = 0; i < 6; ++i) g.cells[cell++] = (b[byte] >> i) & 1;
  for (int i = 0; i < 4; ++i) g.cells[cell++] = (b[7] >> i) & 1;
  g.cells[cell++] = (b[0] >> 5) & 1;
  g.cells[cell++] = b[1] & 1;
  g.cells[cell++] = (b[1] >> 1) & 1;
  return g;
}

std::vector<std::wstring> SetFlagNames(std::uint32_t flagWord) {
  std::vector<std::wstring> names;
  for (std::size_t i = 0; i < kFlagNames.size(); ++i)
    if (flagWord & (1u << i)) names.push_back(StrFromRes(kFlagNames[i].textId));
  return names;
}

std::pair<OleDate, OleDate> CheckPointPeriod(const OleDate& now) {
  // OleDate counts in days, so the period runs from 366 days back to 3 days ahead, and records
  // stamped slightly in the future are included.
  return {OleDate(now.Value() - 366.0), OleDate(now.Value() + 3.0)};
}

std::optional<std::vector<TCheckPointRecord>> LoadCheckPoints(ICheckPointSource& source, std::int32_t lift,
                                                              const OleDate& now) {
  const auto [from, to] = CheckPointPeriod(now);
  std::uint32_t count = 0;
  // No value means that the source did not open, and Close is not called then. An opened source
  // with no records, or with a failed Fetch, gives an empty list instead.
  if (!source.Open(lift, from, to, count)) return std::nullopt;
  std::vector<TCheckPointRecord> records;
  if (count > 0 && source.Fetch(lift, count)) {
    // The source numbers its records from 1. Unreadable and rejected ones are skipped, so the
    // result may be shorter than count.
    for (std::uint32_t i = 1; i <= count; ++i) {
      const auto data = source.Read(i, lift);
      if (!data) continue;
      if (auto r = MakeCheckPoint(lift, *data)) records.push_back(*r);
    }
  }
  source.Close();
  return records;
}

// Adding half the divisor rounds to the nearest pixel: 380 gives 37750 / 2540 = 14, and 640 gives
// 24.
int FontPixels(int size) { return (size * 96 + 2540 / 2) / 2540; }

std::vector<KeyLine> FuncLines(const std::wstring& t1, const std::wstring& t2, const std::wstring& t3) {
  constexpr int kSize = 380;
  // The last text that is not empty decides the number of lines, so an empty t2 still takes its
  // line when t3 is present.
  if (!t3.empty())
    return {{t1, 4, kSize, KeyInk::Dc}, {t2, 6, kSize, KeyInk::Dc}, {t3, 8, kSize, KeyInk::Dc}};
  if (!t2.empty()) return {{t1, 5, kSize, KeyInk::Dc}, {t2, 7, kSize, KeyInk::Dc}};
  return {{t1, 5, kSize, KeyInk::Dc}};
}

std::vector<KeyLine> TwoFuncLines(const std::wstring& upper1, const std::wstring& upper2,
                                  const std::wstring& lower1, const std::wstring& lower2, bool lit,
                                  bool lowerShown) {
  constexpr int kSize = 380, kLarge = 640;
  std::vector<KeyLine> lines;
  // A single upper text gets the larger size and a line of its own; two share the space at the
  // smaller size.
  if (upper2.empty()) {
    lines.push_back({upper1, 4, kLarge, KeyInk::Black});
  } else {
    lines.push_back({upper1, 3, kSize, KeyInk::Black});
    lines.push_back({upper2, 5, kSize, KeyInk::Black});
  }
  if (!lowerShown) return lines;
  const KeyInk ink = lit ? KeyInk::White : KeyInk::Silver;
  if (lower2.empty()) {
    lines.push_back({lower1, 9, kSize, ink});
  } else {
    lines.push_back({lower1, 7, kSize, ink});
    lines.push_back({lower2, 9, kSize, ink});
  }
  return lines;
}

std::vector<KeyLine> TwoFuncSvetraLines(const std::wstring& upper, const std::wstring& lower1,
                                        const std::wstring& lower2, bool lit, bool lowerShown) {
  std::vector<KeyLine> lines{{upper, 3, 0, KeyInk::Black}};
  if (!lowerShown) return lines;
  const KeyInk ink = lit ? KeyInk::White : KeyInk::Silver;
  if (lower2.empty()) {
    lines.push_back({lower1, 9, 0, ink});
  } else {
    lines.push_back({lower1, 6, 0, ink});
    lines.push_back({lower2, 9, 0, ink});
  }
  return lines;
}

bool LowerTextsShown(bool lit, bool rightsCheck, const std::function<bool(int right)>& hasRight,
                     int familyRight) {
  if (!lit || !rightsCheck) return true;
  // Reached only for a lit key with the check on: either right is enough, and an empty function
  // counts as having neither, which also avoids calling it.
  return hasRight && (hasRight(kRightSettings) || hasRight(familyRight));
}

DisplayBar DisplayBarOf(int left, int width) {
  // The bar takes eight tenths of the width and is centred: a width of 400 gives 320, a step of 10
  // and a margin of 40.
  const int w = 8 * width / 10;
  const int margin = (width - w) / 2;
  return {w, w / 32, margin, left + margin};
}

int DisplayPositionAt(const DisplayBar& bar, int x) {
  if (bar.step <= 0) return 1;
  // Position v is drawn from x0 + (v - 1) s, s/2 long: the nearest one by its middle.
  const int middle0 = bar.x0 + bar.step / 4;
  const int offset = x - middle0;
  // Integer division truncates towards zero, so offsets left of the first middle are rounded by
  // their magnitude and negated. With x0 40 and step 10 the first middle is 42, and x = 60 gives 1
  // + (18 + 5) / 10 = 3.
  const int v =
      1 + (offset >= 0 ? (offset + bar.step / 2) / bar.step : -((-offset + bar.step / 2) / bar.step));
  // Points beyond either end of the bar go to the first or last position.
  return std::clamp(v, 1, 32);
}

}  // namespace vexo::views
