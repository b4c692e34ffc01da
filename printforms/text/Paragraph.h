#pragma once
// The values of the paragraph dialog and what they do to the paragraphs: indents in whole
// millimetres (the left edge of the further lines, the right indent, the first line against the
// others), the line spacing in millimetres, the alignment and bullets. Only what the chosen
// paragraphs share is shown; the rest starts at 0 or unselected. Any thread.
#include <optional>
#include <string>
#include <vector>

#include "printforms/text/StyledText.h"

struct ParagraphValues {
  int left = 0, right = 0, firstLine = 0;
  double spacing = 0;  // millimetres, 0 to 100
  int align = -1;      // 0 left, 1 right, 2 centre; -1 none chosen
  bool bullets = false;
};

ParagraphValues ShowParagraphs(const std::vector<ParaFormat>& paras);
// The paragraph after the dialog: the alignment stays when none was chosen.
ParaFormat AcceptParagraph(const ParagraphValues& values, const ParaFormat& old);
// The text of what is wrong with the values, none when they can be applied.
std::optional<std::wstring> ValidateParagraph(const ParagraphValues& values);
