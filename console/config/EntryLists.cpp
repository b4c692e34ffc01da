/*
 * Turns outputs, extra inputs and keys into rows of cell texts, and carries out deletes and
 * filings on their tables with the XML elements kept in step. Outputs and inputs share two
 * templates, one that collects the defined entries and one that deletes. Keys go another way: a
 * deleted key is erased from its table. Each change also sets the table's m_modified.
 */
#include "console/config/EntryLists.h"

#include <algorithm>

#include "console/config/DialogExchange.h"
#include "console/model/Lift.h"
#include "console/model/NodeB.h"
#include "console/model/TabKeyB.h"
#include "console/model/TabOutB.h"
#include "console/model/TabStateB.h"
#include "platform/text/Format.h"

namespace vexo {

namespace {

template <typename Entry, typename Table>
std::vector<Entry*> Defined(const Table& table) {
  std::vector<Entry*> rows;
  // Null slots and undefined numbers are skipped. The row pointers are borrowed, since the table
  // keeps owning the entries.
  for (const auto& [number, entry] : table)
    if (entry && entry->Defined) rows.push_back(entry.get());
  return rows;
}

template <typename Table, typename Entry>
void DeleteEntry(Table& table, Entry& entry) {
  // Cleared before NoneDefined is asked, so that this entry no longer counts and deleting the last
  // defined one removes the table's element too.
  entry.Defined = false;
  if (entry.m_parent) {
    entry.XMLRemove();
    if (table.NoneDefined()) table.XMLRemove();
  }
  table.m_modified = true;
}

}  // namespace

std::wstring MarkText(std::int32_t flag, bool plainMarks) {
  if (flag == 0) return {};
  return plainMarks ? L"X" : L"\u2714";
}

std::vector<std::wstring> OutCells(const COutB& out, bool plainMarks) {
  return {Format(L"%d", out.Number),
          out.ShortOn,
          out.LongOn,
          out.ShortOff,
          out.LongOff,
          MarkText(out.InsLog, plainMarks),
          MarkText(out.Disabl, plainMarks)};
}

std::vector<std::wstring> SostCells(const CStateB& state, bool plainMarks) {
  // With kFirstExtraInput at 32 the offset is 31, so state 32 shows as 1 and state 40 as 9.
  return {Format(L"%d", state.Number - (kFirstExtraInput - 1)),
          state.ShortName,
          state.MesForLog,
          MarkText(state.InsLog, plainMarks),
          MarkText(state.Pulsar, plainMarks),
          MarkText(state.Disabl, plainMarks)};
}

std::vector<std::wstring> KeyCells(const CKeyB& key) {
  return {Format(L"%d", key.Number), key.Owner, Format(L"%d", key.Level), Format(L"%d", key.Prefix),
          key.Comm};
}

std::int32_t AlarmLevelIcon(std::int32_t groupSost) { return CLift::StateIconResource(false, groupSost, 1); }

std::vector<COutB*> DefinedOuts(const CTabOutB& table) { return Defined<COutB>(table); }
std::vector<CStateB*> DefinedSosts(const CTabStateB& table) { return Defined<CStateB>(table); }

std::wstring DeleteQuestion(std::uint32_t command, const std::wstring& column0) {
  return ConfigString(command) + L" " + column0 + L" ?";
}

void DeleteOut(CTabOutB& table, COutB& out) { DeleteEntry(table, out); }
void DeleteSost(CTabStateB& table, CStateB& state) { DeleteEntry(table, state); }

bool KeyLess(int column, const CKeyB& a, const CKeyB& b) {
  switch (column) {
    case 0:
      return a.Number < b.Number;
    case 1:
      return CompareUtf16(a.Owner, b.Owner) < 0;
    case 2:
      return a.Level < b.Level;
    case 3:
      return a.Prefix < b.Prefix;
    case 4:
      return CompareUtf16(a.Comm, b.Comm) < 0;
    default:
      // An unknown column makes all keys equal, which is still a valid order for a sort.
      return false;
  }
}

CKeyB* FileNewKey(CTabKeyB& table, std::unique_ptr<CKeyB> key) {
  CKeyB* filed = table.Append(std::move(key));
  table.m_modified = true;
  filed->XMLCreate();
  return filed;
}

void KeyChanged(CTabKeyB& table, CKeyB& key) {
  table.m_modified = true;
  key.m_modified = true;
  // A key without an element is only marked.
  if (key.m_element) key.XMLSave();
}

void DeleteKey(CTabKeyB& table, CKeyB& key) {
  if (key.m_parent) key.XMLRemove();
  // Found by address, not by number. The element has to go first, because erase destroys the key
  // and leaves the reference dangling.
  const auto it = std::find_if(table.begin(), table.end(), [&key](const auto& k) { return k.get() == &key; });
  if (it != table.end()) table.erase(it);
  table.m_modified = true;
}

}  // namespace vexo

namespace vexo {

bool KeyNumberUsed(const CTabKeyB& table, const CKeyB& key, std::int32_t number) {
  for (const auto& k : table)
    if (k.get() != &key && k->Number == number) return true;
  return false;
}

}  // namespace vexo
