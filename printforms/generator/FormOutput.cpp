/*
 * Encodes report text for one destination at a time, and also builds the console messages and
 * error texts. Open picks the destination and clears the state left by the last one, Write encodes
 * each piece into a buffer it reuses and counts the bytes against the limit, and Close puts the
 * finished file in place. A failed write does not stop the run: m_failed remembers it and it comes
 * out in the result of Close.
 */
#include "printforms/generator/FormOutput.h"

#include <random>
#include <string>

#include "platform/environment/Environment.h"
#include "platform/resources/Resources.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint32_t kFirstErrorText = 11104;

// A UTF-8 locale wins over the ansi flag, which only chooses between the two 8-bit sets.
std::string ConsoleBytes(std::wstring_view text, bool ansi) {
  if (vexo::LocaleUsesUtf8()) return vexo::ToUtf8(text);
  return ansi ? vexo::ToAnsi(text) : vexo::ToOem(text);
}

// UTF-16LE code units; a character past U+FFFF as its surrogate pair.
void ToUtf16Le(std::wstring_view text, std::string& out) {
  out.resize(text.size() * 4);
  std::size_t at = 0;
  auto unit = [&](std::uint32_t u) {
    out[at++] = static_cast<char>(u & 0xFF);
    out[at++] = static_cast<char>((u >> 8) & 0xFF);
  };
  for (wchar_t c : text) {
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp > 0xFFFF && cp <= 0x10FFFF) {
      // U+1F600 leaves 0xF600 after the subtraction, which gives the pair D83D DE00.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  out.resize(at);
}

}  // namespace

bool FormOutput::Open(const std::wstring& name, bool append, bool ansi) {
  // Must come before the flags are reset, as Close still reads them for the earlier output.
  Close();
  m_ansi = ansi;
  m_failed = m_overflowed = false;
  m_written = 0;
  if (vexo::EqualsNoCaseAscii(name, L"CON")) {
    m_console = true;
    return true;
  }
  if (name.empty()) return false;
  m_target = std::filesystem::path(vexo::ToUtf8(name));
  std::error_code ec;
  if (std::filesystem::is_directory(m_target, ec)) return false;
  std::random_device random;
  for (int attempt = 0; attempt < 8 && !m_file; ++attempt) {
    m_temp = m_target;
    m_temp += ".~" + std::to_string(random() & 0xFFFFFF) + ".tmp";
    // The "x" makes the open fail when the name is taken, so another random number is tried
    // instead of overwriting that file.
    m_file = std::fopen(m_temp.c_str(), "wbx");
  }
  if (!m_file) return false;
  std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
  // Appending to nothing makes a new file, which needs its mark like any other: without it the
  // viewer would read the UTF-16 text as 8-bit.
  std::string start = "\xFF\xFE";
  if (append) {
    if (std::FILE* old = std::fopen(m_target.c_str(), "rb")) {
      char block[65536];
      std::size_t n = 0;
      while ((n = std::fread(block, 1, sizeof block, old)) > 0) {
        // Old content was found, so no second byte order mark goes in after it; an empty old file
        // still gets one.
        start.clear();
        if (std::fwrite(block, 1, n, m_file) != n) m_failed = true;
      }
      std::fclose(old);
    }
  }
  if (std::fwrite(start.data(), 1, start.size(), m_file) != start.size()) m_failed = true;
  if (m_failed) {
    std::fclose(m_file);
    m_file = nullptr;
    std::filesystem::remove(m_temp, ec);
    return false;
  }
  return true;
}

void FormOutput::Write(std::wstring_view text, bool pastLimit) {
  if (!IsOpen() || (m_overflowed && !pastLimit)) return;
  std::string& bytes = m_bytes;
  if (m_console) {
    bytes = ConsoleBytes(text, m_ansi);
  } else {
    ToUtf16Le(text, bytes);
  }
  // A text is refused whole: in a file with a limit of 100 and 96 bytes written, "ab" (4 bytes)
  // still fits, "abc" does not.
  if (!pastLimit && m_written + bytes.size() > m_limit) {
    m_overflowed = true;
    return;
  }
  m_written += bytes.size();
  std::FILE* to = m_console ? stdout : m_file;
  if (std::fwrite(bytes.data(), 1, bytes.size(), to) != bytes.size()) m_failed = true;
}

bool FormOutput::Close() {
  bool ok = !m_failed;
  if (m_console) std::fflush(stdout);
  m_console = false;
  if (m_file) {
    // Closing flushes the buffer, so a full disk may first show here.
    if (std::fclose(m_file) != 0) ok = false;
    m_file = nullptr;
    std::error_code ec;
    std::filesystem::rename(m_temp, m_target, ec);
    if (ec) {
      ok = false;
      std::filesystem::remove(m_temp, ec);
    }
  }
  return ok;
}

void ConsoleMessage(std::wstring_view text, bool ansi) {
  std::string bytes = ConsoleBytes(text, ansi);
  bytes += '\n';
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

std::wstring FormErrorText(int n) {
  const std::uint32_t id = kFirstErrorText + static_cast<std::uint32_t>(n);
  // Error 4 reads string 11108, or becomes "String11108" when there is no such resource.
  return vexo::LoadResString(id).value_or(vexo::Format(L"String%d", id)) + L" ";
}
