#include <algorithm>
#include <vector>

#include "platform/text/Format.h"
#include "printforms/generator/FormPage.h"

namespace {

// A value's "{{" would open a formatting code in the viewer: a database text must stay text.
constexpr wchar_t kCodeBreaker = 0x200B;  // zero width space, shown as nothing

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// One position of the line being filled; `data` marks a character that came from a value.
struct Cell {
  wchar_t ch;
  bool data;
};
using Cells = std::vector<Cell>;

// Replaces count cells at `at` by the text, within the line's room.
void Replace(Cells& buf, std::size_t at, std::size_t count, std::wstring_view text, bool data) {
  const std::size_t room = TblInput::kLineRoom - std::min(buf.size() - count, TblInput::kLineRoom);
  text = text.substr(0, room);
  buf.erase(buf.begin() + static_cast<std::ptrdiff_t>(at),
            buf.begin() + static_cast<std::ptrdiff_t>(at + count));
  std::vector<Cell> cells;
  for (wchar_t c : text) cells.push_back({c, data});
  buf.insert(buf.begin() + static_cast<std::ptrdiff_t>(at), cells.begin(), cells.end());
}

std::wstring Text(const Cells& buf) {
  std::wstring out(buf.size(), L' ');
  std::size_t at = 0;
  for (std::size_t i = 0; i < buf.size(); ++i) {
    out[at++] = buf[i].ch;
    if (buf[i].ch == L'{' && i + 1 < buf.size() && buf[i + 1].ch == L'{' && (buf[i].data || buf[i + 1].data))
      out.insert(at++, 1, kCodeBreaker);
  }
  out.resize(at);
  return out;
}

int Digits(const Cells& buf, std::size_t& at) {
  long long n = 0;
  for (; at < buf.size() && IsDigit(buf[at].ch); ++at)
    n = std::min(n * 10 + (buf[at].ch - L'0'), 0x7FFFFFFFll);
  return static_cast<int>(n);
}

// Writes the current field of the table into start..end; a value too long for the slot breaks
// after its last break character there (or is cut hard without one) and its rest stays unread for
// the next slot of the field, or is dropped with `cut`.
void PlaceValue(Cells& buf, int alignment, std::size_t start, std::size_t end, FieldTab& tab, bool cut) {
  const long long width = static_cast<long long>(end - start) + 1;
  long long padding = width - tab.SegmentLength();
  const bool overflow = padding < 0;
  if (overflow) padding = 0;
  if (alignment == 0) padding = 0;
  if (alignment == 1) padding /= 2;
  bool stoppedOnMark = false;
  for (std::size_t pos = start + static_cast<std::size_t>(padding); pos <= end; ++pos) {
    const wchar_t v = tab.NextChar();
    if (v == 0) break;
    if (v == kSegmentMark) {
      stoppedOnMark = true;
      break;
    }
    buf[pos] = {v, true};
  }
  if (!stoppedOnMark) tab.SkipSeparator();
  if (!overflow) return;
  if (cut) {
    tab.ClearCurrent();
    return;
  }
  std::size_t k = end + 1;
  for (std::size_t p = end + 1; p-- > start;)
    if (IsBreakChar(buf[p].ch)) {
      k = p;
      break;
    }
  if (k > end) return;  // no break character: cut hard, the rest follows in the next slot
  for (std::size_t p = end; p > k; --p) {
    tab.Unread();
    buf[p] = {L' ', false};
  }
  std::size_t textEnd = k;
  if (buf[k].ch == L' ' && k > start) textEnd = k - 1;
  std::size_t shift = end - textEnd;
  if (alignment == 0) shift = 0;
  if (alignment == 1) shift /= 2;
  if (shift == 0) return;
  for (std::size_t p = textEnd + 1; p-- > start;) buf[p + shift] = buf[p];
  for (std::size_t p = start; p < start + shift; ++p) buf[p] = {L' ', false};
}

}  // namespace

std::wstring FormLine::Expand(KolumRun& run) const {
  // Kept between lines: a run forms every line through it.
  static thread_local Cells kept;
  Cells& buf = kept;
  buf.resize(expanded.size());
  for (std::size_t i = 0; i < expanded.size(); ++i) buf[i] = {expanded[i], false};
  const bool anyMacros = run.rowTab.HasMacros() || run.docTab.HasMacros();
  std::size_t i = 0;
  while (i < buf.size()) {
    const wchar_t c = buf[i].ch;
    if (!anyMacros && c != L'$' && c != L'&' && c != L'#' && c != L'@') {
      ++i;  // the common case: a character of the form's own text
      continue;
    }
    const std::size_t n = buf.size();
    FieldTab* macroTab = run.rowTab.IsMacro(c) ? &run.rowTab : run.docTab.IsMacro(c) ? &run.docTab : nullptr;
    if (macroTab) {
      const std::size_t start = i;
      buf[i].ch = L' ';
      std::size_t j = i + 1;
      int alignment = 0;
      if (j < n && (buf[j].ch == L'=' || buf[j].ch == L'>')) {
        alignment = buf[j].ch == L'=' ? 1 : 2;
        buf[j++].ch = L' ';
      }
      while (j < n && buf[j].ch == L' ') ++j;
      std::size_t end = n - 1;
      if (j < n && buf[j].ch == c) {
        buf[j].ch = L' ';
        end = j;
      } else if (j < n) {
        end = j - 1;
      }
      PlaceValue(buf, alignment, start, end, *macroTab, false);
      i = end + 1;
      continue;
    }
    if (c == L'$' || c == L'&') {
      std::size_t k = i + 1;
      const bool doubled = k < n && buf[k].ch == c;
      if (doubled) ++k;
      if (k < n && IsDigit(buf[k].ch)) {
        FieldTab& tab = c == L'$' ? run.rowTab : run.docTab;
        const std::size_t start = i;
        std::size_t m = k;
        const int number = Digits(buf, m);
        for (std::size_t p = start; p < m; ++p) buf[p].ch = L' ';
        int alignment = 0;
        if (m < n && (buf[m].ch == L'=' || buf[m].ch == L'>')) {
          alignment = buf[m].ch == L'=' ? 1 : 2;
          buf[m++].ch = L' ';
        }
        while (m < n && buf[m].ch != L'?' && buf[m].ch != L'$' && buf[m].ch != L'&') ++m;
        std::size_t end = m - 1;
        if (m < n && buf[m].ch == L'?') {
          buf[m].ch = L' ';
          end = m;
        }
        if (c == L'&')
          for (std::size_t p = start; p <= end; ++p) buf[p].ch = L' ';
        if (!tab.Select(number)) {
          ++i;
          continue;
        }
        if (c == L'&' && doubled) tab.Rewind(number);
        PlaceValue(buf, alignment, start, end, tab, c == L'$' && doubled);
        i = end + 1;
        continue;
      }
    }
    if (c == L'#') {
      std::size_t end = i;
      while (end < n && buf[end].ch == L'#') ++end;
      const std::wstring number = vexo::Format(L"%*d", static_cast<int>(end - i), ++run.runningNumber);
      const std::size_t over = std::min(number.size(), n - i);
      Replace(buf, i, over, number, false);
      i += 1;
      continue;
    }
    if (c == L'@' && i + 1 < n) {
      const wchar_t next = buf[i + 1].ch;
      std::size_t m = i + 1;
      std::wstring value;
      bool data = false;
      if (next == L'D' || next == L'T') {
        value = next == L'D' ? RunDate(run) : RunDateTime(run);
        m = i + 2;
      } else if (IsDigit(next)) {
        value = run.docTab.FirstSegment(Digits(buf, m));
        data = true;
      } else if (next == L'@' && i + 2 < n && IsDigit(buf[i + 2].ch)) {
        m = i + 2;
        if (run.rowTab.Select(Digits(buf, m))) {
          for (wchar_t v = run.rowTab.NextChar(); v != 0 && v != kSegmentMark; v = run.rowTab.NextChar())
            value += v;
        }
        data = true;
      } else {
        ++i;
        continue;
      }
      Replace(buf, i, m - i, value, data);
      i += std::min(value.size(), buf.size() - i);
      continue;
    }
    ++i;
  }
  return Text(buf);
}
