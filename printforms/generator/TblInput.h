#pragma once
// The form generator's text reader, for data, common and page files alike: UTF-16LE when the file
// begins with FF FE, otherwise 8-bit text decoded a byte at a time with code page 866, or
// Windows-1251 when the run was asked for it (-w). Carriage returns never reach the caller. One
// character of look-ahead (PushBack). One thread; a read error reads as the end of the file.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

class TblInput {
 public:
  // Room for a page line; a longer line is cut there (and the character after the cut dropped),
  // its rest read as a further line.
  static constexpr std::size_t kLineRoom = 4096;

  TblInput() = default;
  TblInput(const TblInput&) = delete;
  TblInput& operator=(const TblInput&) = delete;
  ~TblInput() { Close(); }

  bool Open(const std::filesystem::path& name, bool ansi);
  bool IsOpen() const { return m_file != nullptr; }
  bool Next(wchar_t& c) {
    // The common case inline: a UTF-16 unit or a byte from the buffer that is no carriage return.
    if (!m_hasPushed && m_bufPos + 2 <= m_bufLen) {
      const unsigned char lo = m_buf[m_bufPos];
      const wchar_t u = m_utf16 ? static_cast<wchar_t>(lo | (m_buf[m_bufPos + 1] << 8)) : 0;
      if (m_utf16 && u != L'\r') {
        m_bufPos += 2;
        c = u;
        return true;
      }
    }
    return NextSlow(c);
  }
  void PushBack(wchar_t c) {
    m_pushed = c;
    m_hasPushed = true;
  }
  // Up to and including the line feed; false at the end of the file, even when characters were
  // collected, so that text after the last line feed is not read.
  bool ReadLine(std::wstring& line);
  std::int64_t Position() const { return m_bufStart + static_cast<std::int64_t>(m_bufPos); }
  bool Seek(std::int64_t position);
  void Close();

 private:
  bool NextSlow(wchar_t& c);
  bool NextByte(unsigned char& b);
  bool Refill();

  std::FILE* m_file = nullptr;
  bool m_utf16 = false;
  bool m_ansi = false;
  bool m_hasPushed = false;
  wchar_t m_pushed = 0;
  std::array<unsigned char, 65536> m_buf{};
  std::size_t m_bufLen = 0;
  std::size_t m_bufPos = 0;
  std::int64_t m_bufStart = 0;  // file position of m_buf[0]
};
