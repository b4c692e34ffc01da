#pragma once
// Test support for the form generator: files written as the data and page files come (UTF-16LE
// with its mark, or 8-bit), and the UTF-16 output read back.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/text/Text.h"

namespace kolum_test {

enum class Enc { kUtf16, kOem, kAnsi };

inline std::string Encode(const std::wstring& text, Enc enc) {
  if (enc == Enc::kOem) return vexo::ToOem(text);
  if (enc == Enc::kAnsi) return vexo::ToAnsi(text);
  std::string out = "\xFF\xFE";
  for (char16_t u : vexo::ToUtf16(text)) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

inline void WriteText(const std::filesystem::path& file, const std::wstring& text, Enc enc = Enc::kUtf16) {
  WriteBytes(file, Encode(text, enc));
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of a UTF-16LE file after its mark; "<no mark>" first when the mark is missing.
inline std::wstring ReadUtf16(const std::filesystem::path& file) {
  const std::string bytes = ReadBytes(file);
  std::u16string units;
  std::size_t at = 0;
  std::wstring prefix;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    at = 2;
  else
    prefix = L"<no mark>";
  for (; at + 1 < bytes.size(); at += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                   (static_cast<unsigned char>(bytes[at + 1]) << 8));
  return prefix + vexo::FromUtf16(units);
}

}  // namespace kolum_test
