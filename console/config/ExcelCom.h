#pragma once
// The console's road to the spreadsheet: the exports open a workbook, lay out columns, write cells
// and hand the workbook to the user, all through the spreadsheet's object model reached by member
// names (AutoObject.h). A small interpreter runs statements written as in the spreadsheet's macro
// language ("Columns(2).ColumnWidth = 30"). In the product the model is the .xlsx writer
// (XlsxApplication.h), and the user gets the file in the desktop's spreadsheet program. Rows and
// columns count from 1. One thread at a time; nothing is logged or shown here.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "console/config/AutoObject.h"
#include "console/config/XlsxApplication.h"
#include "platform/time/OleDate.h"

class ExcelCom {
 public:
  using Variant = vexo::excel::Variant;
  using Opener = vexo::excel::DocumentOpener;
  // Starts the spreadsheet program: its application object, or null when it does not start.
  using Starter = std::function<std::shared_ptr<vexo::excel::IAutoObject>()>;

  // The product: workbooks made in the folder (empty: the user's data folder) and opened by the
  // opener (null: the desktop's program for the file).
  explicit ExcelCom(std::filesystem::path folder = {}, Opener opener = nullptr);
  explicit ExcelCom(Starter starter);
  virtual ~ExcelCom();
  ExcelCom(const ExcelCom&) = delete;
  ExcelCom& operator=(const ExcelCom&) = delete;

  // Starts the program and adds a workbook, which it then works on minimised; false when the
  // program did not start or has no workbooks.
  bool Open();
  // Shows the program with its workbook in a normal window; false when the workbook could not
  // be handed over (a file that cannot be written).
  bool Show();
  // The cell's formula becomes the value.
  bool SetCell(int row, int column, Variant value);
  bool SetCell(int row, int column, std::int32_t value);
  // The number as a 4-byte integer value.
  bool SetCellNumber(int row, int column, std::int32_t value) { return SetCell(row, column, value); }
  // The text stays text, whatever it looks like.
  bool SetCellText(int row, int column, const std::wstring& text);
  // The text as if typed in: a number becomes a number, "dd.mm.yyyy hh:mm:ss" and
  // "dd.mm.yyyy hh:mm" date cells shown that way, the rest text.
  bool SetCellVariant(int row, int column, const std::wstring& text);
  // A date cell shown "dd.mm.yyyy hh:mm:ss"; a time without a date, an empty cell.
  bool SetCellVariant(int row, int column, const vexo::OleDate& time);
  bool SetColumnWidth(int column, int width);
  // Selects the row's cell in column A and sets its interior's colour index (3 red, 5 blue,
  // 6 yellow, ...); nothing is coloured when the selection failed.
  bool FillRange(int row, int colourIndex);
  // "A1", "AB12".
  static std::wstring CellName(int row, int column);

  // Runs one statement: a chain of members separated by ".", each with at most one argument in
  // parentheses, optionally "=" and a value to put into the last member; without "=" the last
  // member is called. True when the last member's put or call succeeded; a step that fails or
  // yields no object ends the statement there with false.
  bool Exec(const std::wstring& statement);
  // Splits a step "Name(argument)" into the name and the argument's value: a text in double
  // quotes (every quote removed), True or False, a named constant ("xl..."), else a decimal
  // integer (0 without digits). False, with the value untouched, for a step without "(".
  static bool ParseValue(const std::wstring& step, std::wstring& name, Variant& value);
  // The value of one of the spreadsheet's named constants; 0 for a name it does not know.
  static std::int32_t ConstantValue(const std::wstring& name);

  // Ends the program's work on the workbook without showing it: the product keeps the file with
  // what was written. False when that failed or nothing was open.
  bool Close();
  // The product's workbook file, once Open made it.
  const std::filesystem::path& Path() const { return m_path; }

 private:
  Starter m_starter;
  std::shared_ptr<vexo::excel::IAutoObject> m_app;
  bool m_bOpened = false;
  std::filesystem::path m_path;
};
