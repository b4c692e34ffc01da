#pragma once
// Where the formed report goes: a UTF-16LE file, or the console when the name is "CON" (any case),
// written as 8-bit text in the terminal's character set (UTF-8, or code page 866, or Windows-1251
// with -w). A file is written under a temporary name beside it and renamed over the target when
// closed, so a reader never sees a report half replaced. The size is capped: a form that loops
// for ever ends the run instead of filling the disk. One thread.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

class FormOutput {
 public:
  // Far above any real report, small enough that a runaway form cannot fill the disk.
  static constexpr std::uint64_t kDefaultLimit = 512ull << 20;

  FormOutput() = default;
  FormOutput(const FormOutput&) = delete;
  FormOutput& operator=(const FormOutput&) = delete;
  ~FormOutput() { Close(); }

  // ansi: the console gets Windows-1251 instead of the terminal's own set.
  bool Open(const std::wstring& name, bool append, bool ansi);
  bool IsOpen() const { return m_console || m_file != nullptr; }
  // pastLimit: the message that tells why the run stopped, written after the limit was reached.
  void Write(std::wstring_view text, bool pastLimit = false);
  // Whether a write was refused because the output reached its limit.
  bool Overflowed() const { return m_overflowed; }
  void SetLimit(std::uint64_t bytes) { m_limit = bytes; }
  // Renames the temporary file over the target; false when that or a write failed.
  bool Close();

 private:
  bool m_console = false;
  bool m_ansi = false;
  bool m_failed = false;
  bool m_overflowed = false;
  std::FILE* m_file = nullptr;
  std::filesystem::path m_target;
  std::filesystem::path m_temp;
  std::uint64_t m_written = 0;
  std::string m_bytes;  // a line's bytes, kept between writes
  std::uint64_t m_limit = kDefaultLimit;
};

// A message to the console (standard output) in the terminal's character set, with a line end.
void ConsoleMessage(std::wstring_view text, bool ansi);

// The text of the form generator's error n followed by one blank.
std::wstring FormErrorText(int n);
