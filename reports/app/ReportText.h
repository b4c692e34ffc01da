#pragma once
// A report document's contents without its window: the formed report or a stored report file as
// paragraphs of runs with its page set-up and encoding. Marked text: FF FE starts UTF-16LE, any
// other file is Windows-1251; formats, objects and the page set-up travel as "{{...}}" codes,
// which the writer keeps out of ">" lines and of the "$...?", "&...?", "#" and "@" constructs.
// A name ending in ".rtf" (any case) is rich text. Plain functions, any thread; bad input is
// text and a line for the log, never an error.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printforms/text/CodedText.h"
#include "printforms/text/StyledText.h"

namespace vexo::tavrin {

struct ReportText {
  StyledDoc doc;
  PageLayout layout;  // A4 portrait, margins 15, 10, 10, 15 mm until a page set-up is read
  bool unicode = true;
  friend bool operator==(const ReportText&, const ReportText&) = default;
};

// A page set-up code gives A4 in its orientation.
ReportText ReadMarkedText(std::string_view bytes, const ObjectFinder& find, std::vector<std::wstring>* problems = nullptr);
std::string WriteMarkedText(const ReportText& text);

// The file by its name's kind; nothing when it cannot be read.
std::optional<ReportText> LoadReportFile(const std::filesystem::path& file, const ObjectFinder& find,
                                         std::vector<std::wstring>* problems = nullptr);
// Written whole or not at all; false with the file as it was.
bool StoreReportFile(const std::filesystem::path& file, const ReportText& text);

// An embedded object's file: a bare name on the absolute folders of the ";"-separated form path;
// a name with a folder in it, or one found nowhere, is never read.
ObjectFinder FormPathObjects(const std::wstring& formPath);

// The page header and footer files beside the generator's output: "TBL1A2.tmp" gives
// "TBL1A2_top.tmp" and "TBL1A2_bottom.tmp".
std::filesystem::path TopFile(const std::filesystem::path& output);
std::filesystem::path BottomFile(const std::filesystem::path& output);

}  // namespace vexo::tavrin
