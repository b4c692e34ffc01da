#pragma once
// The numbered files of a log folder: "<letter><seven digits><ending>" (B0000001.Bad). A name's
// number is the run of digits after its first letter, 0 when there is none. Only names that begin
// with the letter and end with the ending (ASCII letters in either case) belong to the log.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vexo {

struct NumberedFiles {
  std::filesystem::path folder;
  wchar_t letter;
  std::wstring_view ending;
  // A longer head than the letter ("Melvik_"); empty: the letter alone.
  std::wstring_view prefix{};

  std::filesystem::path PathOf(int number) const;
  // Opens the numbered file for appending (created when missing); whether the stream is open.
  bool Open(std::ofstream& stream, int number) const;
  // The highest number; 1 when the folder holds none (or is missing).
  int FindLast() const;
  // Deletes the log's files numbered at most `number`; files that cannot go stay.
  void DeleteUpTo(int number) const;
};

// The number read from a file name after its head (the first letter by default).
int NumberOfName(std::wstring_view name, std::size_t head = 1);

}  // namespace vexo
