#pragma once
// The pages of a printed document: a form feed at the end of a paragraph ("\f\r\n") ends a page,
// and the next page starts after that paragraph end; a page that does not fit its sheet flows on
// to further sheets. The page header prints on every sheet after the first, the footer on every
// sheet but the last. Any thread.
#include <vector>

#include "printforms/text/StyledText.h"

// The document cut at its form feeds, which are dropped; at least one page.
std::vector<StyledDoc> SplitPages(const StyledDoc& doc);

struct SheetBands {
  bool header = false;
  bool footer = false;
};
// For sheet `index` of `count` (from 0), by the layout's header and footer heights.
SheetBands BandsOfSheet(int index, int count, const PageLayout& layout);
