/*
 * Turns the intercom table into clipboard text and back, and changes the table while keeping the
 * entries' XML elements in step. Pasted text passes through ParseIntercomText into rows, which
 * PasteIntercoms makes into entries. Pasted and readdressed entries both end in FileIntercom,
 * which settles a clash of addresses. The table owns its entries, so an element is removed while
 * its entry still lives.
 */
#include "console/config/IntercomText.h"

#include <cwctype>
#include <limits>

#include "console/model/TabTermDevB.h"
#include "platform/text/Format.h"

namespace {

constexpr wchar_t kSeparator = L'^';

// The fields of one line, split at every separator; empty fields count.
std::vector<std::wstring_view> Fields(std::wstring_view line) {
  // The views point into the caller's text, which must outlive them. "254^^" gives three fields,
  // two of them empty; an empty line gives one.
  std::vector<std::wstring_view> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = line.find(kSeparator, from);
    if (at == std::wstring_view::npos) {
      fields.push_back(line.substr(from));
      return fields;
    }
    fields.push_back(line.substr(from, at - from));
    from = at + 1;
  }
}

// The lines of the text; a CR right before an LF belongs to the line end.
std::vector<std::wstring_view> Lines(std::wstring_view text) {
  std::vector<std::wstring_view> lines;
  std::size_t from = 0;
  // With "<=", text that ends in LF yields one more, empty line, which ParseIntercomText skips.
  while (from <= text.size()) {
    const std::size_t at = text.find(L'\n', from);
    if (at == std::wstring_view::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    std::size_t end = at;
    // The first test keeps an LF at the very start from reading before the text.
    if (end > from && text[end - 1] == L'\r') --end;
    lines.push_back(text.substr(from, end - from));
    from = at + 1;
  }
  return lines;
}

}  // namespace

std::wstring IntercomCopyText(const CTabTermDevB& table) {
  std::wstring text;
  for (const auto& [address, entry] : table) {
    if (!entry) continue;
    text += vexo::Format(L"%d^", entry->Address);
    text += entry->Short;
    text += kSeparator;
    text += entry->Name;
    text += L"\r\n";
  }
  return text;
}

std::optional<std::vector<IntercomRow>> ParseIntercomText(std::wstring_view text) {
  std::vector<IntercomRow> rows;
  if (text.empty()) return rows;
  for (const std::wstring_view line : Lines(text)) {
    // Only a line of no characters is skipped; one holding just spaces has a single field and
    // refuses the text.
    if (line.empty()) continue;
    const auto fields = Fields(line);
    if (fields.size() != 3) return std::nullopt;
    rows.push_back({ReadIntercomAddress(fields[0]), std::wstring(fields[1]), std::wstring(fields[2])});
  }
  return rows;
}

std::int32_t ReadIntercomAddress(std::wstring_view field) {
  std::size_t i = 0;
  while (i < field.size() && std::iswspace(static_cast<wint_t>(field[i]))) ++i;
  bool negative = false;
  // Reads the sign and steps past it; a second sign ends the number, so "--5" gives 0.
  if (i < field.size() && (field[i] == L'+' || field[i] == L'-')) negative = field[i++] == L'-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // The size of the lower bound as a positive number, 2147483648, one more than kMax.
  constexpr std::int64_t kMin = -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min());
  std::int64_t value = 0;
  for (; i < field.size() && field[i] >= L'0' && field[i] <= L'9'; ++i) {
    value = value * 10 + (field[i] - L'0');
    // Clamping at each digit also keeps the 64-bit value from overflowing on long input:
    // "99999999999" ends as 2147483647, and with a minus as -2147483648.
    if (value > kMin) value = kMin;  // past both bounds: the bound is all that is left to say
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(value > kMax ? kMax : value);
}

CTermDevB* FileIntercom(CTabTermDevB& table, std::unique_ptr<CTermDevB> entry) {
  CTermDevB* replaced = table.Find(entry->Address);
  // The second test spares the element of an entry that is already filed under its own address.
  if (replaced && replaced != entry.get()) replaced->XMLRemove();
  return table.Add(std::move(entry));
}

void RefileIntercom(CTabTermDevB& table, CTermDevB& entry) {
  for (auto it = table.begin(); it != table.end(); ++it) {
    // Found by pointer, since the key is still the old address.
    if (it->second.get() != &entry) continue;
    if (it->first == entry.Address) return;
    // Taken out before the erase, which would otherwise destroy the entry.
    std::unique_ptr<CTermDevB> moved = std::move(it->second);
    table.erase(it);
    FileIntercom(table, std::move(moved));
    return;
  }
}

void DeleteIntercom(CTabTermDevB& table, CTermDevB& entry) {
  entry.XMLRemove();
  // Copied now, because the entry cannot be read once it is erased.
  const std::int32_t address = entry.Address;
  const CTermDevB* gone = &entry;  // freed by the erase below
  for (auto it = table.begin(); it != table.end();) {
    if (it->second.get() == gone || it->first == address)
      it = table.erase(it);
    else
      ++it;
  }
  table.m_modified = true;
}

void ClearIntercoms(CTabTermDevB& table) {
  // The elements go while the entries are still in the table, which keeps its own element.
  for (const auto& [address, entry] : table)
    if (entry) entry->XMLRemove();
  table.Clear();
  table.m_modified = true;
}

void PasteIntercoms(CTabTermDevB& table, const std::vector<IntercomRow>& rows) {
  // Nothing is cleared first: entries at addresses that no row names stay.
  for (const IntercomRow& row : rows) {
    auto entry = std::make_unique<CTermDevB>(&table);
    entry->Address = row.address;
    entry->Short = row.shortName;
    entry->Name = row.fullName;
    entry->Typ = -1;
    entry->Vers = 0;
    entry->m_modified = true;
    entry->XMLCreate();
    // Last step, as it gives the entry away.
    FileIntercom(table, std::move(entry));
  }
}
