#pragma once
// The rules of the output, extra-input and service-key lists, without their windows: the cells of
// a row, the delete steps on the structure's tables, the key list's column order and the filing of
// new and changed keys. The lists edit the tables directly and mark them modified; the structure
// store saves them. GUI thread only (the tables are the tree's).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class COutB;
class CStateB;
class CKeyB;
class CTabOutB;
class CTabStateB;
class CTabKeyB;

namespace vexo {

// Commands of the lists; a command's menu text is the string of the same id.
inline constexpr std::uint32_t kStrOutInsert = 150;
inline constexpr std::uint32_t kStrOutChange = 149;
inline constexpr std::uint32_t kStrOutDelete = 151;
inline constexpr std::uint32_t kStrSostInsert = 144;
inline constexpr std::uint32_t kStrSostChange = 143;
inline constexpr std::uint32_t kStrSostDelete = 145;
inline constexpr std::uint32_t kStrKeyInsert = 32813;
inline constexpr std::uint32_t kStrKeyDelete = 32814;
inline constexpr std::uint32_t kStrKeyChange = 32815;
// The extra-inputs dialog of the root's table is titled so.
inline constexpr std::uint32_t kStrAllUnits = 33234;
inline constexpr std::uint32_t kStrKeysTitle = 33400;
inline constexpr std::uint32_t kStrKeyNumberUsed = 33363;
// Extra inputs are the states from 32 on; the list counts them from 1.
inline constexpr std::int32_t kFirstExtraInput = 32;

// A set flag's cell: the heavy check mark, or "X" where the console's fonts may lack it.
std::wstring MarkText(std::int32_t flag, bool plainMarks);

// The cells of a row, column 0 first.
std::vector<std::wstring> OutCells(const COutB& out, bool plainMarks);
std::vector<std::wstring> SostCells(const CStateB& state, bool plainMarks);
std::vector<std::wstring> KeyCells(const CKeyB& key);
// The icon resource of an alarm level: the second picture of the kind's state triple; levels
// outside the table get the default picture.
std::int32_t AlarmLevelIcon(std::int32_t groupSost);

// The rows of a list: the defined entries in ascending number.
std::vector<COutB*> DefinedOuts(const CTabOutB& table);
std::vector<CStateB*> DefinedSosts(const CTabStateB& table);

// "<command text> <column-0 text> ?"
std::wstring DeleteQuestion(std::uint32_t command, const std::wstring& column0);

// Deletes an output or an input: it stays in the table as an undefined number, its element goes,
// and when nothing of the table is defined any more the table's element goes too.
void DeleteOut(CTabOutB& table, COutB& out);
void DeleteSost(CTabStateB& table, CStateB& state);

// The key list's header sort: numbers as signed integers (columns 0, 2, 3), texts by UTF-16 code
// units (columns 1, 4).
bool KeyLess(int column, const CKeyB& a, const CKeyB& b);
// A new key the editor confirmed: appended to the table, which is marked, with its element made.
CKeyB* FileNewKey(CTabKeyB& table, std::unique_ptr<CKeyB> key);
// A key the editor changed: the table is marked and the key's element rewritten, so that the
// structure save writes the new values.
void KeyChanged(CTabKeyB& table, CKeyB& key);
// Removes the key's element and the key itself; the key is destroyed.
void DeleteKey(CTabKeyB& table, CKeyB& key);

}  // namespace vexo

namespace vexo {
// The key editor's refusal: another key of the table already has the number.
bool KeyNumberUsed(const CTabKeyB& table, const CKeyB& key, std::int32_t number);
}  // namespace vexo
