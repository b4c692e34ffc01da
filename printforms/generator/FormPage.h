#pragma once
// A form page: up to three text files named after the form (".1" the first page, ".2" each
// following page, ".3" the closing page). Lines beginning with ">" steer the walk: labels (">7"),
// jumps (">ПЕРЕХОД 7", optionally on a field: "$4" when it has text, "$4^" when it has none),
// repeat blocks (">ПОВТОР 3:2") and macro characters (">*=$5"); every other line is emitted with
// its slots filled. Loading checks the commands and reports numbered errors to the console and
// the output. One thread (the run's).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "printforms/generator/KolumRun.h"

struct FormLine {
  enum Kind { kText = 0, kLabel = 1, kJump = 2, kRepeat = 3, kMacro = 4 };

  int kind = kText;
  // Label: its number; jump: the index of the target label's line; the last line of an armed
  // repeat block: the index of the block's first line; otherwise own index + 1.
  int number = 0;
  std::int16_t blockLength = 0;
  std::int16_t repeatCount = 0;  // the last line of an armed block: passes left
  int fieldNumber = 0;
  int fieldKind = 0;  // 1 record field, 0 document field
  int condition = 0;  // 0 none, 1 jump when the field has no unread text, 2 when it has
  int visits = 0;
  std::int64_t lastRemaining = 0;
  std::int64_t offset = 0;
  std::wstring text;      // the line as read, with its line feed
  std::wstring expanded;  // text after ExpandTabs, within the line's room

  // The line with its slots filled from the run's fields.
  std::wstring Expand(KolumRun& run) const;
};

// The line without its trailing line feeds and blanks, tabs to stops of 8.
std::wstring ExpandTabs(std::wstring_view line);
// The characters at which a value too long for its slot is broken: " ,?!,;)]".
bool IsBreakChar(wchar_t c);

class FormPage {
 public:
  // A form name with an extension can never be loaded.
  FormPage(KolumRun& run, const std::wstring& formName);

  // Ready to walk page n from its top; a page already loaded only restarts.
  bool Load(int n);
  // The next line to emit, or none at the end of the page (or when it loops without one).
  const FormLine* NextLine(bool finishing);
  void ResetCounters();

  int PageNumber() const { return m_pageNumber; }
  const std::vector<FormLine>& Lines() const { return m_lines; }

 private:
  bool Classify(FormLine& line, int index);
  bool Error(int n, const std::wstring& detail);
  void RegisterTextLine(const std::wstring& text);
  int TakeJump(int at, bool finishing);

  KolumRun& m_run;
  std::wstring m_formName;
  std::vector<FormLine> m_lines;
  int m_pageNumber = 0;  // -1 unusable, 0 none loaded yet
  int m_position = -1;
};

// "%d.%m.%Y" of the run's day, "%d.%m.%Y %H:%M" with the time.
std::wstring RunDate(const KolumRun& run);
std::wstring RunDateTime(const KolumRun& run);
