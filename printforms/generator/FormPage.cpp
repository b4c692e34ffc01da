/*
 * Loads a form page, checks its commands and walks it, handing out one text line at a time. Load
 * reads the file, has Classify sort each line by kind and register the fields it names, then turns
 * jump labels into line indexes. NextLine moves m_position through the lines, obeying repeats and
 * jumps, until it meets a text line or the end. The loop counters live in the lines themselves, so
 * they last from one NextLine call to the next.
 */
#include "printforms/generator/FormPage.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/text/Text.h"
#include "platform/time/LocalTime.h"

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A decimal number as the C library scans one: blanks first, then a sign, then digits; clamped to
// the range of int. Nothing (and the position kept) when no digit follows.
std::optional<int> ScanInt(std::wstring_view s, std::size_t& at) {
  std::size_t i = at;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
  if (i >= s.size() || !IsDigit(s[i])) return std::nullopt;
  // The total stops at 2147483648, one past the largest int, so a minus sign can still reach the
  // smallest int and a long run of digits cannot overflow.
  long long n = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i)
    n = std::min<long long>(n * 10 + (s[i] - L'0'), std::numeric_limits<int>::max() + 1ll);
  at = i;
  n = negative ? -n : n;
  return static_cast<int>(
      std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int ScanIntOr0(std::wstring_view s, std::size_t at) { return ScanInt(s, at).value_or(0); }

std::wstring_view Chars(std::wstring_view s, std::size_t from, std::size_t n) {
  return s.size() >= from + n ? s.substr(from, n) : std::wstring_view();
}

// A keyword as written, or in code page 866 read as Windows-1251 (old forms saved in the wrong
// code page), or its English form in any case.
bool IsKeyword(std::wstring_view s, std::size_t from, std::wstring_view russian, std::wstring_view english) {
  // Both spellings must have the same length, since the Russian one sets how many characters are
  // compared.
  const auto at = Chars(s, from, russian.size());
  return !at.empty() && (at == russian || at == vexo::FromAnsi(vexo::ToOem(russian)) ||
                         vexo::EqualsNoCaseAscii(at, english));
}

std::wstring LocalText(const KolumRun& run, const char* pattern) {
  return vexo::FromUtf8(vexo::FormatLocalTime(std::chrono::system_clock::from_time_t(run.runTime), pattern));
}

}  // namespace

std::wstring RunDate(const KolumRun& run) { return LocalText(run, "%d.%m.%Y"); }
std::wstring RunDateTime(const KolumRun& run) { return LocalText(run, "%d.%m.%Y %H:%M"); }

std::wstring ExpandTabs(std::wstring_view line) {
  std::size_t n = line.size();
  while (n > 0 && (line[n - 1] == L'\n' || line[n - 1] == L' ')) --n;
  std::wstring out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (line[k] == L'\t')
      out.append(8 - k % 8, L' ');
    else
      out += line[k];
  }
  return out;
}

bool IsBreakChar(wchar_t c) { return std::wstring_view(L" ,?!,;)]").find(c) != std::wstring_view::npos; }

FormPage::FormPage(KolumRun& run, const std::wstring& formName) : m_run(run), m_formName(formName) {
  if (std::filesystem::path(vexo::ToUtf8(formName)).has_extension()) m_pageNumber = -1;
}

bool FormPage::Error(int n, const std::wstring& detail) {
  ReportError(m_run, FormErrorText(n) + detail);
  return false;
}

bool FormPage::Load(int n) {
  if (m_pageNumber == -1) return false;
  m_run.docTab.RewindAll();  // every page shows the document fields from their start
  if (m_pageNumber == n) {
    m_position = -1;
    return true;
  }
  // Stays 0 if the load fails below, so the next call reads the file again rather than restarting
  // a half-checked page.
  m_pageNumber = 0;
  m_lines.clear();
  const auto file = SearchFolders(m_run, m_formName + L"." + std::to_wstring(n));
  TblInput in;
  if (!file || !in.Open(*file, m_run.settings.ansi)) return false;
  for (;;) {
    FormLine line;
    line.offset = in.Position();
    if (!in.ReadLine(line.text)) break;
    m_lines.push_back(std::move(line));
  }
  for (std::size_t i = 0; i < m_lines.size(); ++i)
    if (!Classify(m_lines[i], static_cast<int>(i))) return false;
  // Needs every line classified first, as a jump may name a label further down. From here on a
  // jump's number is a line index, not a label.
  for (auto& line : m_lines) {
    if (line.kind != FormLine::kJump) continue;
    int target = -1;
    for (std::size_t i = 0; i < m_lines.size() && target < 0; ++i)
      if (m_lines[i].kind == FormLine::kLabel && m_lines[i].number == line.number)
        target = static_cast<int>(i);
    if (target < 0) return Error(6, std::to_wstring(line.number));
    line.number = target;
  }
  m_pageNumber = n;
  m_position = -1;
  return true;
}

bool FormPage::Classify(FormLine& line, int index) {
  const std::wstring& s = line.text;
  if (s.empty() || s[0] != L'>') {
    line.kind = FormLine::kText;
    line.number = index + 1;
    line.expanded = ExpandTabs(s);
    // Fields are registered from the full line, before it is cut to the line's room, so a slot
    // beyond the cut still creates its field.
    RegisterTextLine(line.expanded);
    line.expanded.resize(std::min(line.expanded.size(), TblInput::kLineRoom));
    return true;
  }
  if (IsKeyword(s, 1, L"ПЕРЕХОД", L"jump to")) {
    line.kind = FormLine::kJump;
    const std::wstring_view rest = std::wstring_view(s).substr(8);
    std::size_t at = 0;
    const auto label = ScanInt(rest, at);
    line.number = label.value_or(0);
    if (!label) return true;
    while (at < rest.size() && IsSpace(rest[at])) ++at;
    if (at >= rest.size()) return true;  // no field: the jump is always taken
    const wchar_t fieldKind = rest[at++];
    const auto field = ScanInt(rest, at);
    line.fieldNumber = field.value_or(0);
    // A line that ends right after the field, or a bare "$" without a number, counts as a blank
    // here and gets condition 2.
    const wchar_t cond = field && at < rest.size() ? rest[at] : L' ';
    if (fieldKind != L'$' && fieldKind != L'&') return Error(0, s);
    line.fieldKind = fieldKind == L'$' ? 1 : 0;
    if (cond == L'^')
      line.condition = 1;
    else if (cond == L' ' || cond == L'\n')
      line.condition = 2;
    else
      return Error(0, s);
    return true;
  }
  if (IsKeyword(s, 1, L"ПОВТОР", L"repeat")) {
    line.kind = FormLine::kRepeat;
    const std::wstring_view rest = std::wstring_view(s).substr(7);
    std::size_t at = 0;
    const int length = ScanInt(rest, at).value_or(0);
    int count = 0;
    // Without a ":" the count stays 0 and fails the range check below.
    if (at < rest.size() && rest[at] == L':') count = ScanIntOr0(rest, at + 1);
    if (length < 1 || length > 100) return Error(1, s);
    if (count < 1 || count > 1000) return Error(2, s);
    line.blockLength = static_cast<std::int16_t>(length);
    line.repeatCount = static_cast<std::int16_t>(count);
    return true;
  }
  if (s.size() > 1 && IsDigit(s[1])) {
    line.kind = FormLine::kLabel;
    line.number = ScanIntOr0(s, 1);
    for (int i = 0; i < index; ++i)
      if (m_lines[i].kind == FormLine::kLabel && m_lines[i].number == line.number)
        return Error(3, std::to_wstring(line.number));
    return true;
  }
  if (s.size() >= 4 && s[2] == L'=' && (s[3] == L'&' || s[3] == L'$')) {
    line.kind = FormLine::kMacro;
    line.number = index + 1;
    FieldTab& tab = s[3] == L'$' ? m_run.rowTab : m_run.docTab;
    const FieldTab& other = s[3] == L'$' ? m_run.docTab : m_run.rowTab;
    // A character may belong to one table only: Expand asks the record table first and would never
    // reach a document macro with the same character.
    if (!tab.DefineMacro(ScanIntOr0(s, 4), s[1]) || other.HasMacro(s[1])) return Error(4, s);
    return true;
  }
  return Error(5, s);
}

void FormPage::RegisterTextLine(const std::wstring& t) {
  FieldTab& row = m_run.rowTab;
  FieldTab& doc = m_run.docTab;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == L'$') {
      CreateField(m_run, row, ScanIntOr0(t, i + 1));
    } else if (t[i] == L'@' && i + 1 < t.size() && t[i + 1] == L'@') {
      CreateField(m_run, row, ScanIntOr0(t, i + 2));
    } else if (t[i] == L'&') {
      // The form's own text after a document tag is added to the field: a page can give a
      // document field a value of its own ("&7Итого за @D").
      std::size_t j = i + 1;
      int n = 0;
      // The cap keeps the next step within int: 99999999 * 10 + 9 is 999999999.
      for (; j < t.size() && IsDigit(t[j]); ++j) n = std::min(n * 10 + (t[j] - L'0'), 99999999);
      CreateField(m_run, doc, n);
      doc.Select(n);
      if (j < t.size() && (t[j] == L'=' || t[j] == L'>')) ++j;
      while (j < t.size() && t[j] != L'?' && t[j] != L'$' && t[j] != L'&') {
        if (t[j] != L'@') {
          doc.Append(t[j++]);
          continue;
        }
        const wchar_t next = j + 1 < t.size() ? t[j + 1] : 0;
        if (next == L'D' || next == L'T') {
          doc.SetValue(next == L'D' ? RunDate(m_run) : RunDateTime(m_run));
          j += 2;
        } else if (IsDigit(next)) {
          std::size_t at = j + 1;
          doc.SetValue(doc.FirstSegment(ScanIntOr0(t, at)));
          // ScanIntOr0 takes the position by value and leaves it unmoved, so the digits are passed
          // over here.
          for (j = at; j < t.size() && IsDigit(t[j]); ++j) {
          }
        } else {
          doc.SetValue(L"");
          ++j;
        }
      }
      doc.TrimAll();
    }
  }
}

// Forgets which jump targets were visited; the position and any armed repeat block are kept.
void FormPage::ResetCounters() {
  for (auto& line : m_lines) line.visits = 0, line.lastRemaining = 0;
}

// Decides whether a jump is taken and returns the index of the next line to look at. Only
// unconditional jumps use up a pending breakCount here; a jump on a field tests the field alone.
int FormPage::TakeJump(int at, bool finishing) {
  FormLine& jump = m_lines[at];
  const int target = jump.number;
  bool go = false;
  if (jump.condition == 0) {
    // Tested before breakCount, so a backward jump refused in the closing walk does not use one
    // up.
    if (finishing && target <= at) {
      go = false;  // a closing walk never goes back
    } else if (m_run.breakCount > 0) {
      --m_run.breakCount;
      go = false;
    } else {
      go = true;
    }
  } else if (jump.fieldKind == 1 && jump.fieldNumber == 0) {
    // Record field 0 stands for the whole record: "$0" jumps while the unread total still equals
    // recordInitialLength, "$0^" once it differs.
    const bool untouched = m_run.rowTab.TotalRemaining() == m_run.recordInitialLength;
    go = jump.condition == 2 ? untouched : !untouched;
  } else {
    const FieldTab& tab = jump.fieldKind == 1 ? m_run.rowTab : m_run.docTab;
    const bool has = tab.HasText(jump.fieldNumber);
    go = jump.condition == 2 ? has : !has;
  }
  int next = go ? target : at + 1;
  if (next < at) {
    // A backward jump that comes round again with nothing consumed would loop for ever; with no
    // data left at all (the closing walk) just as much, so the guard runs then too.
    const std::int64_t remaining = m_run.rowTab.TotalRemaining() + m_run.docTab.TotalRemaining();
    FormLine& t = m_lines[target];
    // Say 120 characters were unread at the first jump back: the target keeps one visit and 120.
    // If the next round finds 120 again, the walk goes on past the jump; if it finds 80, the jump
    // is taken and the target keeps 80.
    if (t.visits > 0) {
      if (t.lastRemaining == remaining)
        next = at + 1;
      else
        t.visits = 0;
    }
    if (t.visits == 0) ++t.visits;
    if (next < static_cast<int>(m_lines.size())) m_lines[next].lastRemaining = remaining;
  }
  return next;
}

// The returned pointer leads into m_lines and holds until Load reads another page.
const FormLine* FormPage::NextLine(bool finishing) {
  const int count = static_cast<int>(m_lines.size());
  // A repeat is settled on the call after the block's last line was handed out. There number is
  // the index of the block's first line, and the position is raised by one below, hence the minus
  // one.
  if (m_position >= 0 && m_position < count) {
    FormLine& last = m_lines[m_position];
    if (last.kind == FormLine::kText && last.repeatCount > 0) {
      if (m_run.breakCount > 0) {
        --m_run.breakCount;  // the block ends after this pass
        last.repeatCount = 0;
      } else {
        --last.repeatCount;
        m_position = last.number - 1;
      }
    }
  }
  m_position = std::min(m_position + 1, count);
  const int start = m_position;
  while (m_position < count) {
    FormLine& line = m_lines[m_position];
    switch (line.kind) {
      case FormLine::kText:
        return &line;
      case FormLine::kRepeat: {
        int found = 0;
        int i = m_position + 1;
        // Only text lines count towards the block length; commands between them are walked but not
        // counted.
        for (; i < count; ++i)
          if (m_lines[i].kind == FormLine::kText && ++found == line.blockLength) break;
        if (i < count) {
          m_lines[i].number = m_position + 1;
          // The pass about to start is already taken off: ">ПОВТОР 3:2" arms the third text line
          // with 1, so the block is walked twice in all.
          m_lines[i].repeatCount = static_cast<std::int16_t>(line.repeatCount - 1);
        } else {
          ReportError(m_run, FormErrorText(7));
        }
        ++m_position;
        break;
      }
      case FormLine::kJump:
        m_position = TakeJump(m_position, finishing);
        // A jump back to where this call began, with no text line met on the way, is a ring that
        // would never end, so the page is closed.
        if (m_position == start) {
          ReportError(m_run, FormErrorText(8));
          m_position = count;
          return nullptr;
        }
        break;
      default:
        ++m_position;
        break;
    }
  }
  return nullptr;
}
