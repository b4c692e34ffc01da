#pragma once
// The spreadsheet's object model over an .xlsx file written with libxlsxwriter: the members the
// console's exports use ("Workbooks", "Add", "Range", "FormulaR1C1", "Columns", "ColumnWidth",
// "Selection", "Interior", "ColorIndex", "Select", "Visible", "WindowState", "Quit"). The cells
// are kept until the workbook is handed over, so that a colour and a value of one cell meet in any
// order; showing it ("Visible" = True) or quitting writes the file once. One thread at a time.
#include <filesystem>
#include <functional>
#include <memory>

#include "console/config/AutoObject.h"

namespace vexo::excel {

// Opens a finished workbook in the desktop's program; true when that started.
using DocumentOpener = std::function<bool(const std::filesystem::path&)>;

// The application with a new workbook file in the folder (made when missing), or null when the
// folder or the file cannot be made; the file's path goes to *path when given. Opener null: the
// desktop's opener.
std::shared_ptr<IAutoObject> StartXlsxApplication(const std::filesystem::path& folder, DocumentOpener opener,
                                                  std::filesystem::path* path = nullptr);

}  // namespace vexo::excel
