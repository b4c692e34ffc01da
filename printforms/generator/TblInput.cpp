/*
 * Decodes a file through a buffer into characters without carriage returns. Open settles the
 * encoding; NextSlow hands out the pushed-back character first, then takes bytes from NextByte,
 * which calls Refill when the buffer is used up. m_bufStart ties the buffer to its place in the
 * file, and Position and Seek rest on it.
 */
#include "printforms/generator/TblInput.h"

#include "platform/text/Text.h"

bool TblInput::Open(const std::filesystem::path& name, bool ansi) {
  Close();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) return false;
  m_file = std::fopen(name.c_str(), "rb");
  if (!m_file) return false;
  m_ansi = ansi;
  unsigned char a = 0, b = 0;
  if (NextByte(a) && NextByte(b) && a == 0xFF && b == 0xFE) {
    m_utf16 = true;
  } else {
    // The bytes tried as a mark are text after all and must be read again.
    Seek(0);
  }
  return true;
}

void TblInput::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_utf16 = false;
  m_hasPushed = false;
  m_bufLen = m_bufPos = 0;
  m_bufStart = 0;
}

bool TblInput::Refill() {
  if (!m_file) return false;
  // The old length is added before the read replaces it, or Position would fall behind by a
  // buffer.
  m_bufStart += static_cast<std::int64_t>(m_bufLen);
  m_bufPos = 0;
  m_bufLen = std::fread(m_buf.data(), 1, m_buf.size(), m_file);
  return m_bufLen > 0;
}

bool TblInput::NextByte(unsigned char& b) {
  if (m_bufPos >= m_bufLen && !Refill()) return false;
  b = m_buf[m_bufPos++];
  return true;
}

bool TblInput::Seek(std::int64_t position) {
  if (!m_file || position < 0) return false;
  m_hasPushed = false;
  // The end of the buffer counts as inside: the next read refills from where the file already
  // stands.
  if (position >= m_bufStart && position <= m_bufStart + static_cast<std::int64_t>(m_bufLen)) {
    m_bufPos = static_cast<std::size_t>(position - m_bufStart);
    return true;
  }
  if (std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0) return false;
  m_bufStart = position;
  m_bufLen = m_bufPos = 0;
  return true;
}

bool TblInput::NextSlow(wchar_t& c) {
  if (m_hasPushed) {
    m_hasPushed = false;
    c = m_pushed;
    return true;
  }
  for (;;) {
    unsigned char lo = 0;
    if (!NextByte(lo)) return false;
    if (m_utf16) {
      unsigned char hi = 0;
      if (!NextByte(hi)) return false;  // a lone last byte is no character
      c = static_cast<wchar_t>(lo | (hi << 8));
    } else {
      c = m_ansi ? vexo::AnsiChar(lo) : vexo::OemChar(lo);
    }
    if (c != L'\r') return true;
  }
}

bool TblInput::ReadLine(std::wstring& line) {
  line.clear();
  wchar_t c = 0;
  while (Next(c)) {
    // A line of 5000 characters gives 4096, loses the 4097th, and the next call returns the other
    // 903 with the line feed.
    if (line.size() == kLineRoom) return true;  // c is the character dropped at the cut
    line += c;
    if (c == L'\n') return true;
  }
  return false;
}
