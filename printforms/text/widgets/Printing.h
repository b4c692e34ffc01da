#pragma once
// Printing a formatted document on a printer or into a preview: the pages cut at the form feeds, each
// laid out on the text area of the sheet (the paper less the margins) and flowing on to as many
// sheets as it needs, the page header in the band above the top margin on the sheets after the
// first, the footer in the band below the bottom margin on all but the last; a preview also
// shows the margins as guide lines. GUI thread.
#include <QPagedPaintDevice>
#include <optional>

#include "printforms/text/StyledText.h"

class QPrinter;

struct PrintJob {
  StyledDoc body;
  PageLayout layout;
  std::optional<StyledDoc> header, footer;
  bool guides = false;
};

// The sheets printed. The printer gets the job's paper and orientation, no margins of its own and
// 96 dots to the inch, the view's own unit.
int PrintSheets(QPrinter& printer, const PrintJob& job);
