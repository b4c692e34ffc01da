#pragma once
// Test support: a tagged report data file read as the print-form generator reads it. The mark
// FF FE selects UTF-16LE, else the bytes are Windows-1251; CR is dropped everywhere. The document
// part runs up to the first line that begins with "$", ">" or "@"; "&N;" tags its fields there,
// "$N;" the fields of a record, which "@" ends; a ">" at the start of a record part's line is a
// break mark; "\" makes the next character text. At each line break a value's trailing blanks
// give way to one blank, and a part's or record's values lose their trailing blanks at its end. A
// field tagged again keeps its earlier, non-empty value and adds the new one; text before the
// first tag is field 0. A record without its "@" at the end of the file is no record.
#include <cwctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Text.h"

namespace configtest {

// Field number -> its values in turn.
using ReportFields = std::map<int, std::vector<std::wstring>>;

struct ReportItem {
  bool isBreak = false;  // a break mark; else a record
  ReportFields fields;
};

struct Report {
  ReportFields document;
  std::vector<ReportItem> items;
};

namespace detail {

inline void TrimEnd(std::wstring& s) {
  while (!s.empty() && std::iswspace(static_cast<wint_t>(s.back()))) s.pop_back();
}

// The fields of one part or record while they are read.
struct FieldReader {
  ReportFields fields;
  int current = 0;
  bool tagged = false;
  std::wstring value;

  void Commit() {
    if (tagged || value.find_first_not_of(L" \t\n") != std::wstring::npos) {
      std::vector<std::wstring>& values = fields[current];
      if (!values.empty()) {
        TrimEnd(values.back());
        if (values.back().empty()) values.pop_back();  // an empty value gives way
      }
      values.push_back(value);
    }
    value.clear();
  }
  void Start(int field) {
    Commit();
    current = field;
    tagged = true;
  }
  ReportFields End() {
    Commit();
    for (auto& [n, values] : fields)
      for (auto& v : values) TrimEnd(v);
    ReportFields done = std::move(fields);
    *this = FieldReader();
    return done;
  }
  void LineBreak() {
    TrimEnd(value);
    value += L' ';
  }
};

// A tag's number when "digits ;" follow position i (the marker's); i moves past the ";".
inline bool ReadTag(const std::wstring& text, std::size_t& i, int& field) {
  std::size_t j = i + 1;
  int n = 0;
  while (j < text.size() && text[j] >= L'0' && text[j] <= L'9') n = n * 10 + (text[j++] - L'0');
  if (j >= text.size() || text[j] != L';') return false;
  field = n;
  i = j;
  return true;
}

}  // namespace detail

inline Report ReadReport(std::string_view bytes) {
  std::wstring text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    text = vexo::FromUtf16(units);
  } else {
    text = vexo::FromAnsi(bytes);
  }
  std::wstring clean;
  for (wchar_t c : text)
    if (c != L'\r') clean += c;

  Report report;
  detail::FieldReader fields;
  bool document = true, lineStart = true;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    const wchar_t c = clean[i];
    if (document && lineStart && (c == L'$' || c == L'>' || c == L'@')) {
      report.document = fields.End();
      document = false;
    }
    int field = 0;
    if (c == L'\\') {
      if (i + 1 < clean.size()) fields.value += clean[++i];
      lineStart = false;
    } else if (c == L'\n') {
      fields.LineBreak();
      lineStart = true;
    } else if (!document && lineStart && c == L'>') {
      report.items.push_back({true, {}});
      lineStart = false;
    } else if (c == (document ? L'&' : L'$') && detail::ReadTag(clean, i, field)) {
      fields.Start(field);
      lineStart = false;
    } else if (!document && c == L'@') {
      report.items.push_back({false, fields.End()});
      lineStart = false;
    } else {
      fields.value += c;
      lineStart = false;
    }
  }
  if (document) report.document = fields.End();
  return report;
}

}  // namespace configtest
