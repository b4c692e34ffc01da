#pragma once
// A lift's check points: what the lift unit recorded at the moment of a fault, as the dispatch
// server keeps it. The record parse, the row texts, the signal grid's cells and the reading of a
// selection from the server, all free of widgets.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/time/OleDate.h"

namespace vexo::views {

struct CheckPointSample {
  std::uint16_t signal = 0;  // the lift unit's state bits
  std::uint32_t time = 0;    // tenths of a second
};

struct TCheckPointRecord {
  std::array<CheckPointSample, 5> samples{};  // long form only
  std::uint32_t code = 0;
  OleDate time;
  bool deleted = false;
  bool isNew = true;
  bool marked = false;
  bool shortForm = false;
  std::uint32_t flagWord = 0;         // short form only, 24 bits used
  std::array<std::uint8_t, 8> raw{};  // short form only
};

// Longest data a record may carry.
constexpr std::size_t kCheckPointMaxBytes = 256;

// One record as the server delivers it. The length is the server's word: only the bytes that came
// and at most 256 of them are read, and a byte beyond the length counts as 0.
struct CheckPointData {
  std::int32_t lift = 0;
  OleDate time;
  std::uint32_t length = 0;
  std::span<const std::uint8_t> bytes;
};

// The record for the list of the lift, or none when it is not taken: shorter than 9 bytes, of
// another lift, or a code above 31 with more than 12 bytes.
std::optional<TCheckPointRecord> MakeCheckPoint(std::int32_t lift, const CheckPointData& data);

// The kind text of a code 0 to 31; empty above.
std::wstring KindText(std::uint32_t code);

// A flag of the short form: entry i names bit i of the flag word; the byte and bit numbers rank
// the entries when several are set.
struct FlagName {
  std::uint32_t textId;
  int byte;
  int bit;
};
const std::array<FlagName, 24>& FlagNames();

// The list's text of a record: a blank and the kind text in the long form; in the short form the
// name of the highest-ranking flag set, empty when none is.
std::wstring RowText(const TCheckPointRecord& record);
// "%d.%m.%Y %H:%M:%S " (with its trailing blank); empty for a time that cannot be shown.
std::wstring TimeText(const OleDate& time);

// The row's picture: -1 none, 0 new, 1 marked (marking wins).
int RowPicture(const TCheckPointRecord& record);
// The operator's mark toggled; either way the record is no longer new.
void ToggleMark(TCheckPointRecord& record);

// ---- The signal grid

constexpr int kGridColumns = 16;
// The column titles of the table layout and the state bit each shows.
const std::array<const wchar_t*, kGridColumns>& GridTitles();
const std::array<int, kGridColumns>& GridColumnBits();
// The two-digit cell labels "01" to "36" of the flag layout.
const std::array<std::wstring, 36>& GridLabels();

struct GridValues {
  bool flagLayout = false;
  std::uint32_t flagWord = 0;
  std::array<std::uint8_t, 96> cells{};
  std::array<std::wstring, 5> values;  // table layout: the samples' times in seconds
};
GridValues MakeGridValues(const TCheckPointRecord& record);
// The set flags' names in bit order, as the flag layout lists them.
std::vector<std::wstring> SetFlagNames(std::uint32_t flagWord);

// ---- Reading a lift's check points

// The server's check-point selection, over the local server or the remote link.
class ICheckPointSource {
 public:
  virtual ~ICheckPointSource() = default;
  // Opens the selection; false when the server refuses it.
  virtual bool Open(std::int32_t lift, const OleDate& from, const OleDate& to, std::uint32_t& count) = 0;
  // The remote link fetches all records at once before they are read; false when that failed
  // (the source has logged and shown it). The local server answers true at once.
  virtual bool Fetch(std::int32_t lift, std::uint32_t count) = 0;
  // Record 1 to count, or none when it cannot be read. The bytes stay valid until the next call.
  virtual std::optional<CheckPointData> Read(std::uint32_t index, std::int32_t lift) = 0;
  virtual void Close() = 0;
};

// The selection's period around the moment: 366 days back to 3 days ahead.
std::pair<OleDate, OleDate> CheckPointPeriod(const OleDate& now);

// The lift's records in the order read; none when the server refused the selection. The
// selection is closed whenever it was opened.
std::optional<std::vector<TCheckPointRecord>> LoadCheckPoints(ICheckPointSource& source, std::int32_t lift,
                                                              const OleDate& now);

// ---- The owner-drawn keys and display

// Windows font heights: hundredths of a millimetre at 96 dots per inch, rounded as MulDiv does.
int FontPixels(int size);

enum class KeyInk { Dc, Black, White, Silver };
struct KeyLine {
  std::wstring text;
  int tenths;    // the baseline at tenths of the key's height
  int fontSize;  // hundredths of a millimetre; 0 for the dialog's font
  KeyInk ink;
};
std::vector<KeyLine> FuncLines(const std::wstring& t1, const std::wstring& t2, const std::wstring& t3);
// The lower texts are left out when shown is false (the user's rights hide them on a lit key).
std::vector<KeyLine> TwoFuncLines(const std::wstring& upper1, const std::wstring& upper2,
                                  const std::wstring& lower1, const std::wstring& lower2, bool lit,
                                  bool lowerShown);
std::vector<KeyLine> TwoFuncSvetraLines(const std::wstring& upper, const std::wstring& lower1,
                                        const std::wstring& lower2, bool lit, bool lowerShown);
// Whether a two-function key shows its lower texts: always unless lit with the rights check on,
// then only to a user who holds right 2 or the key family's right on the lift.
bool LowerTextsShown(bool lit, bool rightsCheck, const std::function<bool(int right)>& hasRight,
                     int familyRight);
constexpr int kRightSettings = 2;
constexpr int kRightUnitService = 11;    // CTwoFunc
constexpr int kRightControllerLink = 9;  // CTwoFuncSvetra

// The bar of the display's graphic mode in a control of width w.
struct DisplayBar {
  int width;  // W
  int step;   // s
  int margin;
  int x0;  // left + margin
};
DisplayBar DisplayBarOf(int left, int width);
// The position 1 to 32 a press at x picks: the nearest drawn position.
int DisplayPositionAt(const DisplayBar& bar, int x);

}  // namespace vexo::views
