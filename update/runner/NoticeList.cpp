/*
 * Keeps the runner's notices in memory under one lock and converts them to and from the lines of
 * the saved list. Saving joins the NoticeLine of each entry; loading cuts the file at line feeds
 * and passes each piece to ParseNoticeLine. Parsing works from left to right and stops at the
 * first part it cannot read, so a damaged line still yields an entry with whatever came before the
 * damage.
 */
#include "update/runner/NoticeList.h"

#include <cctype>

#include "platform/files/AtomicFile.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "update/runner/NoviraLineInfo.h"
#include "update/service/lib/Texts.h"

namespace vexo::novira {

void CNoticeList::Append(CNotice notice) {
  std::lock_guard lock(m_lock);
  m_notices.push_back(std::move(notice));
}

std::size_t CNoticeList::Count() const {
  std::lock_guard lock(m_lock);
  return m_notices.size();
}

// A count taken earlier serves as `first` and limits the search to entries added since. A start at
// or past the end finds nothing.
bool CNoticeList::Mentions(std::size_t first, std::wstring_view name) const {
  std::lock_guard lock(m_lock);
  for (std::size_t i = first; i < m_notices.size(); ++i)
    if (renovo::ContainsNoCase(m_notices[i].text, name)) return true;
  return false;
}

// A snapshot, so the caller can walk the entries without holding the lock while others append.
std::vector<CNotice> CNoticeList::Copy() const {
  std::lock_guard lock(m_lock);
  return m_notices;
}

std::wstring NoticeTime(OleDate time) {
  const auto p = time.ToParts();
  if (!p) return {};
  return Format(L"%02d.%02d.%02d %02d:%02d:%02d", p->day, p->month, p->year % 100, p->hour, p->minute,
                p->second);
}

std::string NoticeLine(const CNotice& notice) {
  std::wstring text = notice.text;
  // A line end inside the text would cut the entry in two on reading.
  for (wchar_t& c : text)
    if (c == L'\r' || c == L'\n') c = L' ';
  // Semicolons in the text may stay, because the reader splits at the first three only. A line
  // looks like "3;0;17.12.26 23:05:09;bin/a".
  return ToUtf8(Format(L"%u;%u;%s;%s", notice.code, notice.option, NoticeTime(notice.time), text));
}

namespace {

// The numbers of "%d.%d.%d %d:%d:%d" as the C library's scanf reads them: blanks may stand
// before each number and for the blank of the pattern; the separators must match.
int ScanTime(std::string_view s, int (&out)[6]) {
  static constexpr char kSeparators[] = {'.', '.', ' ', ':', ':'};
  std::size_t at = 0;
  int read = 0;
  // "17.12.26 23:05:09" fills out with 17, 12, 26, 23, 5, 9 and returns 6. "17.12" returns 2, as
  // the second dot is missing.
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      const char sep = kSeparators[i - 1];
      if (sep == ' ') {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
      } else {
        if (at >= s.size() || s[at] != sep) return read;
        ++at;
      }
    }
    while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    const std::size_t start = at;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    const std::size_t digits = at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    // A sign without digits is no number.
    if (at == digits) return read;
    out[i] = TextToInt(FromUtf8(s.substr(start, at - start)));
    ++read;
  }
  return read;
}

}  // namespace

CNotice ParseNoticeLine(std::string_view line, OleDate now) {
  CNotice notice{0, 0, {}, now};
  notice.code = static_cast<std::uint32_t>(TextToInt(FromUtf8(line.substr(0, 16))));
  const std::size_t first = line.find(';');
  if (first == std::string_view::npos) return notice;
  notice.option = static_cast<std::uint32_t>(TextToInt(FromUtf8(line.substr(first + 1, 16))));
  const std::size_t second = line.find(';', first + 1);
  if (second == std::string_view::npos) return notice;
  int t[6] = {};
  // An unreadable time ends the parse here, so the text stays empty too.
  if (ScanTime(line.substr(second + 1), t) != 6) return notice;
  // The file holds two digits of the year: 26 becomes 2026.
  const OleDate read = OleDate::FromParts(t[2] + 2000, t[1], t[0], t[3], t[4], t[5]);
  if (!read.IsValid()) return notice;
  notice.time = read;
  const std::size_t third = line.find(';', second + 1);
  if (third != std::string_view::npos) notice.text = FromUtf8(line.substr(third + 1));
  return notice;
}

void CNoticeList::Save(const std::filesystem::path& file) const {
  std::lock_guard lock(m_lock);
  std::string bytes;
  for (const CNotice& n : m_notices) bytes += NoticeLine(n) + "\r\n";
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  WriteFileAtomically(file, bytes);
}

void CNoticeList::Load(const std::filesystem::path& file, OleDate now) {
  std::lock_guard lock(m_lock);
  const auto bytes = ReadWholeFile(file);
  if (!bytes) return;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // Without a further line feed, substr takes the whole rest, so an unterminated last line is
    // read as well.
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    m_notices.push_back(ParseNoticeLine(line, now));
  }
}

}  // namespace vexo::novira
