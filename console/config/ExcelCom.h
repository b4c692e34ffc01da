#pragma once
// The spreadsheet output of the console's reports: a new workbook file in the user's data folder
// that the caller fills cell by cell and then hands to the desktop's spreadsheet program. Rows and
// columns count from 1. One thread at a time.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/time/OleDate.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class ExcelCom {
 public:
  // Opens a finished workbook in the desktop's program; true when that started.
  using Opener = std::function<bool(const std::filesystem::path&)>;

  // folder: where workbooks are made (empty: the user's data folder); opener null: xdg-open.
  explicit ExcelCom(std::filesystem::path folder = {}, Opener opener = nullptr);
  ~ExcelCom();
  ExcelCom(const ExcelCom&) = delete;
  ExcelCom& operator=(const ExcelCom&) = delete;

  // A new workbook with one sheet; false when its file cannot be made.
  bool Open();
  bool SetColumnWidth(int column, double width);
  // The text stays text, whatever it looks like.
  bool SetCellText(int row, int column, const std::wstring& text);
  // A time becomes a date cell shown "dd.mm.yyyy hh:mm:ss"; a time without a date, an empty cell.
  bool SetCellVariant(int row, int column, const vexo::OleDate& time);
  // Fills the row's cell in column A with colour index 3 (red), 5 (blue) or 6 (yellow); the
  // second argument is not used.
  bool FillRange(int row, int unused, int colourIndex);
  // "A1", "AB12".
  static std::wstring CellName(int row, int column);
  // The one statement the reports use: Range("<cell>").Select makes that cell the active one.
  bool Exec(const std::wstring& statement);
  // Writes the workbook and opens it in the desktop's program.
  bool Show();
  // Writes the workbook without showing it (a cancelled or failed report).
  bool Close();

  const std::filesystem::path& Path() const { return m_path; }

 private:
  lxw_format* Fill(int colourIndex);

  std::filesystem::path m_folder;
  Opener m_opener;
  std::filesystem::path m_path;
  lxw_workbook* m_book = nullptr;
  lxw_worksheet* m_sheet = nullptr;
  lxw_format* m_dateFormat = nullptr;
  lxw_format* m_fills[3] = {};
};
