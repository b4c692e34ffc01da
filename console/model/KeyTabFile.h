#pragma once
// The key table of the earlier console ("KeyTab.Txt" beside its structure file): one key a line,
// "Number;Owner;Level;Prefix;Comm" in the Windows-1251 code page, lines ended by a line feed.
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>

#include "platform/time/OleDate.h"

class CRootB;

struct CKeyTabRec {
  std::int32_t Level = 0;
  std::int32_t Prefix = 0;
  std::int32_t Number = 0;
  std::wstring Owner;
  std::wstring Comm;
};

class CKeyTabFile {
 public:
  // Fills the records in file order and the file's last-write time (local date and time); false
  // (no records, time unchanged) when the file cannot be read. Reading ends, keeping what came
  // before, at a line of 200 or more characters and at a last line without its line feed (that
  // line is not taken); a line that does not parse gives a record of zeros and empty texts from
  // the first field that did not match.
  bool ReadKeyTab(const std::filesystem::path& path);

  std::list<std::unique_ptr<CKeyTabRec>> Records;
  vexo::OleDate LastWrite = vexo::OleDate::Null();
};

// Adds, for every record whose number the root's key table lacks, a key with the record's values,
// creating its element; returns how many were added.
int ImportKeys(const CKeyTabFile& file, CRootB& root);
