#pragma once
// A lift's intercom devices as the operator carries them through the clipboard, and the table
// changes of the intercom list: one line per device, "address^short^full" and CR LF, in ascending
// address. Nothing is escaped, so a "^" or a line end inside a name goes out unchanged and the
// text then does not read back. Pasted text comes from anywhere: a line that does not split into
// exactly three fields refuses the whole text. GUI thread (the table is the structure's).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CTabTermDevB;
class CTermDevB;

inline constexpr std::uint32_t kStrIntercomChange = 34257;
inline constexpr std::uint32_t kStrIntercomInsert = 34258;
inline constexpr std::uint32_t kStrIntercomDelete = 34259;
inline constexpr std::uint32_t kStrIntercomCopy = 34378;
inline constexpr std::uint32_t kStrIntercomPaste = 34379;
inline constexpr std::uint32_t kStrIntercomClear = 34380;
inline constexpr std::uint32_t kStrIntercomPasteClears = 34381;
inline constexpr std::uint32_t kStrIntercomClearAsk = 34382;
inline constexpr std::uint32_t kStrIntercomAddress = 33132;
inline constexpr std::uint32_t kStrIntercomShort = 33409;
inline constexpr std::uint32_t kStrIntercomFull = 33410;

// The address a new device starts with.
inline constexpr std::int32_t kNewIntercomAddress = 254;
// Bit of CTermDevB::m_mark: the unit did not report this address.
inline constexpr std::uint32_t kIntercomUnreported = 1;

struct IntercomRow {
  std::int32_t address = 0;
  std::wstring shortName;
  std::wstring fullName;
  bool operator==(const IntercomRow&) const = default;
};

// The table as clipboard text; every line, the last included, ends with CR LF.
std::wstring IntercomCopyText(const CTabTermDevB& table);

// The rows of a pasted text in text order, blank lines skipped; a line ends at CR LF or at LF
// alone, and text after the last line end is the last line. Nothing when a non-blank line has
// other than three "^"-separated fields. An empty text gives no rows.
std::optional<std::vector<IntercomRow>> ParseIntercomText(std::wstring_view text);

// A field read as a decimal number: leading white space and a sign, then digits up to the first
// other character; none gives 0. Beyond the 32-bit range it stops at the nearest bound.
std::int32_t ReadIntercomAddress(std::wstring_view field);

// Files the entry in the table under its address; an entry already there leaves the table and
// its element leaves the document, so that the saved structure holds one device per address.
CTermDevB* FileIntercom(CTabTermDevB& table, std::unique_ptr<CTermDevB> entry);

// Files an entry whose address was changed in place under its new address.
void RefileIntercom(CTabTermDevB& table, CTermDevB& entry);

// Removes one entry and its element; the table counts as modified.
void DeleteIntercom(CTabTermDevB& table, CTermDevB& entry);

// Removes every entry and its element; the table counts as modified.
void ClearIntercoms(CTabTermDevB& table);

// New entries for the rows, in order: type -1, version 0, modified, each with its element; a
// later row of an address replaces the earlier one.
void PasteIntercoms(CTabTermDevB& table, const std::vector<IntercomRow>& rows);
