#include "printforms/generator/FieldReaders.h"

#include <limits>
#include <optional>

#include "platform/text/Text.h"

namespace {

// The digits and ";" after a tag character already read. With keepText, the tag is kept as text of
// the current field until ";" cuts it off again, so an unfinished tag stays what it was. The number
// when ";" ended the tag.
std::optional<int> ReadTag(TblInput& in, FieldTab& tab, wchar_t tag, bool keepText) {
  if (keepText) {
    tab.Mark();
    tab.Append(tag);
  }
  long long n = 0;
  wchar_t c = 0;
  while (in.Next(c)) {
    if (c >= L'0' && c <= L'9') {
      if (keepText) tab.Append(c);
      n = std::min<long long>(n * 10 + (c - L'0'), std::numeric_limits<int>::max());
      continue;
    }
    if (c == L';') {
      if (keepText) tab.CutToMark();
      return static_cast<int>(n);
    }
    in.PushBack(c);
    break;
  }
  return std::nullopt;
}

}  // namespace

bool ReadDocumentFields(KolumRun& run) {
  TblInput& in = run.input;
  FieldTab& doc = run.docTab;
  if (run.settings.inputFile.empty() ||
      !in.Open(std::filesystem::path(vexo::ToUtf8(run.settings.inputFile)), run.settings.ansi))
    return false;
  doc.Select(0);  // normally missing, so text before the first tag is dropped
  bool lineStart = true;
  wchar_t c = 0;
  while (in.Next(c)) {
    if (c == L'\n') {
      doc.Trim();
      doc.Append(L' ');
      lineStart = true;
      continue;
    }
    if (c == L'&') {
      if (const auto n = ReadTag(in, doc, c, true)) {
        CreateField(run, doc, *n);
        doc.Select(*n);
        doc.Separate();
      }
    } else if (c == L'\\') {
      if (!in.Next(c)) break;
      doc.Append(c);
    } else if (lineStart && (c == L'$' || c == L'>' || c == L'@')) {
      in.PushBack(c);  // the records begin here
      break;
    } else {
      doc.Append(c);
    }
    lineStart = false;
  }
  doc.TrimAll();
  return true;
}

bool ReadRowFields(KolumRun& run) {
  TblInput& in = run.input;
  FieldTab& row = run.rowTab;
  run.recordInitialLength = 0;
  row.ClearAll();
  row.Select(0);
  bool lineStart = true;
  wchar_t c = 0;
  while (in.Next(c)) {
    if (c == L'\n') {
      row.Trim();
      row.Append(L' ');
      lineStart = true;
      continue;
    }
    if (c == L'$') {
      // Only the fields the form registered are selected: the text of any other is dropped.
      if (const auto n = ReadTag(in, row, c, true)) {
        row.Select(*n);
        row.Separate();
      }
    } else if (c == L'@') {
      row.TrimAll();
      run.recordInitialLength = row.TotalRemaining();
      return true;
    } else if (c == L'\\') {
      if (!in.Next(c)) break;
      row.Append(c);
    } else if (c == L'>' && lineStart) {
      ++run.breakCount;
    } else {
      row.Append(c);
    }
    lineStart = false;
  }
  return false;
}

void ReadCommonFile(KolumRun& run) {
  if (run.settings.commonFile.empty()) return;
  FieldTab& doc = run.docTab;
  for (const auto& folder : FolderList(run)) {
    TblInput in;
    if (!in.Open(InFolder(run, folder, run.settings.commonFile), run.settings.ansi)) continue;
    doc.Select(0);
    bool collecting = false;
    wchar_t c = 0;
    while (in.Next(c)) {
      if (c == L'&') {
        if (const auto n = ReadTag(in, doc, c, collecting)) {
          // A field the data file or an earlier folder defined keeps its value.
          collecting = CreateField(run, doc, *n) == FieldTab::Created::kInserted;
          if (collecting) {
            doc.Select(*n);
            doc.Separate();
          }
        }
      } else if (c == L'\n') {
        if (collecting) {
          doc.Trim();
          doc.Append(L' ');
        }
      } else if (collecting) {
        doc.Append(c);
      }
    }
    doc.TrimAll();
  }
}
