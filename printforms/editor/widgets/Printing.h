#pragma once
// Printing a Formex document on a printer or into a preview: the pages cut at the form feeds, each
// laid out on the text area of the sheet (the paper less the margins) and flowing on to as many
// sheets as it needs, the page header in the band above the top margin on the sheets after the
// first, the footer in the band below the bottom margin on all but the last; a preview also
// shows the margins as guide lines. GUI thread.
#include <QPagedPaintDevice>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "printforms/editor/StyledText.h"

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

// A page header or footer file as the reader of documents reads it, without its object and page
// setup codes; nothing (and the report, text 10138 with the name) when it cannot be read.
std::optional<StyledDoc> ReadSideFile(const std::filesystem::path& file, bool ansi,
                                      const std::function<void(const std::wstring&)>& report);
