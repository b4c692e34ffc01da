/*
 * Reads a key table file into records and adds the missing keys to the root's table. ReadKeyTab
 * loads the whole file, cuts it at the line feeds and hands each line to ParseLine, where a
 * LineScanner moves one position through the fields; the file's write time is taken last.
 * ImportKeys is a separate step over the finished records and leaves them unchanged.
 */
#include "console/model/KeyTabFile.h"

#include <chrono>
#include <ctime>
#include <limits>
#include <string_view>
#include <system_error>

#include "console/model/RootB.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Text.h"

namespace {

constexpr std::size_t kLineBuffer = 200;  // a line of 200 characters or more ends the reading

// The scanning of "%d;%[^;];%d;%d;%[^;]": each conversion either matches or stops the scan.
class LineScanner {
 public:
  explicit LineScanner(std::string_view line) : m_line(line) {}

  // Skips blanks, then takes one optional sign and at least one digit. Without a digit neither the
  // output nor the position changes.
  bool Int(std::int32_t& out) {
    std::size_t i = m_pos;
    while (i < m_line.size() && (m_line[i] == ' ' || m_line[i] == '\t')) ++i;
    bool negative = false;
    if (i < m_line.size() && (m_line[i] == '+' || m_line[i] == '-')) negative = m_line[i++] == '-';
    const std::size_t from = i;
    // Held at 2^32 while the digits run on, so the 64-bit value cannot overflow; the clamp below
    // then turns 5000000000 into 2147483647.
    std::int64_t v = 0;
    for (; i < m_line.size() && m_line[i] >= '0' && m_line[i] <= '9'; ++i)
      v = std::min<std::int64_t>(v * 10 + (m_line[i] - '0'), std::int64_t{1} << 32);
    if (i == from) return false;
    v = negative ? -v : v;
    out = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
    m_pos = i;
    return true;
  }
  bool Text(std::wstring& out) {
    std::size_t end = m_line.find(';', m_pos);
    if (end == std::string_view::npos) end = m_line.size();
    // An empty field is no match, so "7;;3" stops before Level is read.
    if (end == m_pos) return false;
    out = vexo::FromAnsi(m_line.substr(m_pos, end - m_pos));
    m_pos = end;
    return true;
  }
  bool Semicolon() {
    if (m_pos >= m_line.size() || m_line[m_pos] != ';') return false;
    ++m_pos;
    return true;
  }

 private:
  std::string_view m_line;
  std::size_t m_pos = 0;
};

CKeyTabRec ParseLine(std::string_view line) {
  CKeyTabRec r;
  LineScanner s(line);
  // The first mismatch ends the chain and leaves the remaining fields at their defaults: "7;A;x"
  // gives Number 7, Owner "A" and Level 0.
  s.Int(r.Number) && s.Semicolon() && s.Text(r.Owner) && s.Semicolon() && s.Int(r.Level) && s.Semicolon() &&
      s.Int(r.Prefix) && s.Semicolon() && s.Text(r.Comm);
  return r;
}

// The file's last write as local calendar fields; the daylight saving in force at that moment
// applies, as the C library's local time gives it.
std::optional<vexo::OleDate> LastWriteLocal(const std::filesystem::path& path) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto system = std::chrono::file_clock::to_sys(written);
  const std::time_t t = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  // The C library counts years from 1900 and months from 0; a leap second, 60, is taken as 59.
  const auto value = vexo::OleDate::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                              local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
  if (!value.IsValid()) return std::nullopt;
  return value;
}

}  // namespace

bool CKeyTabFile::ReadKeyTab(const std::filesystem::path& path) {
  Records.clear();
  const auto bytes = vexo::ReadWholeFile(path);
  if (!bytes) return false;
  std::string_view rest = *bytes;
  for (;;) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;  // the last line without its line feed is not taken
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);  // what reading in text mode drops
    // Measured without the carriage return: 199 characters pass, 200 stop the reading.
    if (line.size() >= kLineBuffer) break;
    Records.push_back(std::make_unique<CKeyTabRec>(ParseLine(line)));
    rest.remove_prefix(end + 1);
  }
  // An unreadable time leaves LastWrite as it was, and the read still succeeds.
  if (const auto written = LastWriteLocal(path)) LastWrite = *written;
  return true;
}

int ImportKeys(const CKeyTabFile& file, CRootB& root) {
  int added = 0;
  for (const auto& rec : file.Records) {
    // Asked of the growing table, so the first of two records with the same number is taken and
    // the second skipped.
    if (root.TabKey.FindByNumber(rec->Number)) continue;
    std::unique_ptr<CKeyB> key = root.CreateKey();
    key->Level = rec->Level;
    key->Prefix = rec->Prefix;
    key->Number = rec->Number;
    key->Owner = rec->Owner;
    key->Comm = rec->Comm;
    key->XMLCreate();
    root.TabKey.Append(std::move(key));
    ++added;
  }
  return added;
}
