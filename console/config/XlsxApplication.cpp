/*
 * Collects a sheet's cells, widths and selection in memory and writes them out as an .xlsx file.
 * The Application handed out at the start makes small objects for a cell, a cell's fill or a
 * column on request; these hold a position and pass each change to the one Book they share. A
 * workbook must be added before cells, columns or the selection can be reached. Refused names and
 * values and failed writes come back as false.
 */
#include "console/config/XlsxApplication.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <xlsxwriter.h>

#include "platform/process/DocumentOpener.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "platform/time/OleDate.h"

namespace vexo::excel {
namespace {

constexpr std::uint32_t kRows = 1'048'576;
constexpr std::uint32_t kColumns = 16'384;
constexpr std::int32_t kXlNone = -4142, kXlAutomatic = -4105;
constexpr std::int32_t kWindowStates[] = {-4137, -4140, -4143};

// The spreadsheet's default palette: colour index n is entry n - 1.
constexpr lxw_color_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// The values index kNumFormats and enter the format key in WriteFile, whose factor 3 is their
// number; a further value needs both changed.
enum class NumFormat : std::uint8_t { General, Seconds, Minutes };
constexpr const char* kNumFormats[] = {nullptr, "dd.mm.yyyy hh:mm:ss", "dd.mm.yyyy hh:mm"};

// One cell as it will be written. Fill and content are set independently, so a cell may have a
// colour and no value.
struct Cell {
  enum class Kind : std::uint8_t { Blank, Number, Text, Boolean };
  std::uint16_t column = 0;  // from 0
  Kind kind = Kind::Blank;
  std::uint8_t fill = 0;  // colour index, 0 for none
  NumFormat format = NumFormat::General;
  // Also holds a Boolean, as 1 or 0.
  double number = 0;
  std::string text;
};

// A cell reference "A1" .. "XFD1048576", as 0-based row and column.
std::optional<std::pair<std::uint32_t, std::uint16_t>> ParseCell(const std::wstring& name) {
  std::size_t i = 0;
  // Letters count in base 26 with A as 1, so "AB" is 1 * 26 + 2 = 28, stored as column 27. At most
  // three letters and seven digits are read, which keeps both sums far below overflow.
  std::uint32_t column = 0, row = 0;
  for (; i < name.size() && i < 3 && name[i] >= L'A' && name[i] <= L'Z'; ++i)
    column = column * 26 + static_cast<std::uint32_t>(name[i] - L'A' + 1);
  const std::size_t digits = i;
  for (; i < name.size() && i - digits < 7 && name[i] >= L'0' && name[i] <= L'9'; ++i)
    row = row * 10 + static_cast<std::uint32_t>(name[i] - L'0');
  // Refuses a name without letters or digits, with characters left over, or with a leading zero
  // such as "A01"; lower-case letters are not read as a column.
  if (digits == 0 || i == digits || i != name.size() || name[digits] == L'0') return std::nullopt;
  // "XFE1" passes the pattern but gives column 16385 and fails here.
  if (column > kColumns || row < 1 || row > kRows) return std::nullopt;
  return std::pair{row - 1, static_cast<std::uint16_t>(column - 1)};
}

// "d.m.yyyy h:mm" with or without ":ss", as a date cell's number and format.
std::optional<std::pair<double, NumFormat>> ParseDate(const std::string& t) {
  std::size_t i = 0;
  const auto number = [&](std::size_t least, std::size_t most) -> std::optional<int> {
    const std::size_t from = i;
    int v = 0;
    while (i < t.size() && i - from < most && t[i] >= '0' && t[i] <= '9') v = v * 10 + (t[i++] - '0');
    if (i - from < least) return std::nullopt;
    return v;
  };
  const auto mark = [&](char c) { return i < t.size() && t[i] == c ? (++i, true) : false; };
  const auto day = number(1, 2);
  if (!day || !mark('.')) return std::nullopt;
  const auto month = number(1, 2);
  if (!month || !mark('.')) return std::nullopt;
  const auto year = number(4, 4);
  if (!year || !mark(' ')) return std::nullopt;
  const auto hour = number(1, 2);
  if (!hour || !mark(':')) return std::nullopt;
  const auto minute = number(2, 2);
  if (!minute) return std::nullopt;
  std::optional<int> second = 0;
  const bool withSeconds = mark(':');
  // A second colon demands two digits of seconds: a time "9:30:" is refused, "9:30" has second 0.
  if (withSeconds && !(second = number(2, 2))) return std::nullopt;
  // The spreadsheet's day count starts in 1900, so earlier years stay text.
  if (i != t.size() || *year < 1900) return std::nullopt;
  const OleDate date = OleDate::FromParts(*year, *month, *day, *hour, *minute, *second);
  // Reading the parts back catches days the calendar does not have: 31.2.2026 must become neither
  // a number nor some other day.
  const auto back = date.ToParts();
  if (!date.IsValid() || !back || back->day != *day || back->month != *month || back->hour != *hour ||
      back->minute != *minute || back->second != *second)
    return std::nullopt;
  lxw_datetime d{*year, *month, *day, *hour, *minute, static_cast<double>(*second)};
  return std::pair{lxw_datetime_to_excel_datetime(&d), withSeconds ? NumFormat::Seconds : NumFormat::Minutes};
}

std::optional<double> ParseNumber(const std::string& t) {
  // The first character is checked because from_chars would also take words such as "inf" and
  // "nan"; "-inf" passes this check and is stopped by isfinite.
  if (t.empty() || !(t[0] == '-' || t[0] == '.' || (t[0] >= '0' && t[0] <= '9'))) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be used up: "55,5" stops at the comma and stays text, whatever the
  // system's locale.
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The workbook: its one sheet's cells, widths and selected cell until it is written.
class Book {
 public:
  Book(std::filesystem::path file, DocumentOpener opener) : m_file(std::move(file)), m_opener(std::move(opener)) {}

  // Only the first call succeeds, since the file gets a single sheet.
  bool Add() {
    if (m_added) return false;
    m_added = true;
    return true;
  }
  bool Added() const { return m_added; }

  // Finds the cell or inserts a blank one in column order. The search runs from the row's end, so
  // filling a row from left to right finds its place at once. The reference holds only until the
  // next insertion into the same row, which may move the row's cells.
  Cell& At(std::uint32_t row, std::uint16_t column) {
    // The last row is remembered, so neighbouring cells need no map lookup; map iterators stay
    // valid when other rows are added.
    if (m_last == m_rows.end() || m_last->first != row) m_last = m_rows.try_emplace(row).first;
    std::vector<Cell>& cells = m_last->second;
    auto it = cells.end();
    while (it != cells.begin() && std::prev(it)->column >= column) --it;
    if (it != cells.end() && it->column == column) return *it;
    Cell cell;
    cell.column = column;
    return *cells.insert(it, std::move(cell));
  }
  void SetWidth(std::uint16_t column, double width) { m_widths[column] = width; }
  void Select(std::uint32_t row, std::uint16_t column) { m_selection = {row, column}; }
  std::pair<std::uint32_t, std::uint16_t> Selection() const { return m_selection; }

  // Writes the file once; later calls give the first result.
  bool Write() {
    // A failure is kept as well: there is no second attempt, and changes made after the first
    // write do not reach the file.
    if (!m_written) m_written = WriteFile();
    return *m_written;
  }
  bool Show() { return Write() && m_opener(m_file); }

 private:
  bool WriteFile() {
    lxw_workbook* book = workbook_new(m_file.string().c_str());
    if (!book) return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    // After the first error the remaining writes are skipped, but control still reaches
    // workbook_close, which frees the book.
    bool ok = sheet != nullptr;
    // One format object for each fill and number format in use, shared by the cells that have both
    // the same; the book owns and frees them.
    std::map<int, lxw_format*> formats;
    const auto formatOf = [&](const Cell& c) -> lxw_format* {
      if (!c.fill && c.format == NumFormat::General) return nullptr;
      // Unique because the format is below 3: fill 3 with Minutes gives 3 * 3 + 2 = 11.
      const int key = c.fill * 3 + static_cast<int>(c.format);
      auto [it, made] = formats.try_emplace(key, nullptr);
      if (made && (it->second = workbook_add_format(book))) {
        if (c.fill) {
          format_set_pattern(it->second, LXW_PATTERN_SOLID);
          // Fill is 1 to 56 here, as Interior admits no other index, so the palette is not
          // overrun.
          format_set_bg_color(it->second, kPalette[c.fill - 1]);
        }
        if (const char* code = kNumFormats[static_cast<int>(c.format)]) format_set_num_format(it->second, code);
      }
      return it->second;
    };
    for (const auto& [column, width] : m_widths)
      if (ok) ok = worksheet_set_column(sheet, column, column, width, nullptr) == LXW_NO_ERROR;
    for (const auto& [row, cells] : m_rows)
      for (const Cell& c : cells) {
        if (!ok) break;
        lxw_format* format = formatOf(c);
        lxw_error e = LXW_NO_ERROR;
        switch (c.kind) {
          case Cell::Kind::Blank:
            // A blank cell matters only for its colour; without one nothing is written.
            if (format) e = worksheet_write_blank(sheet, row, c.column, format);
            break;
          case Cell::Kind::Number:
            e = worksheet_write_number(sheet, row, c.column, c.number, format);
            break;
          case Cell::Kind::Text:
            // The library refuses a text of more than 32767 characters, which makes the whole
            // write fail.
            e = worksheet_write_string(sheet, row, c.column, c.text.c_str(), format);
            break;
          case Cell::Kind::Boolean:
            e = worksheet_write_boolean(sheet, row, c.column, c.number != 0, format);
            break;
        }
        ok = e == LXW_NO_ERROR;
      }
    if (ok && m_selection != std::pair<std::uint32_t, std::uint16_t>{0, 0})
      worksheet_set_selection(sheet, m_selection.first, m_selection.second, m_selection.first,
                              m_selection.second);
    // The book is closed (and freed) in any case.
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    return ok && closed;
  }

  std::filesystem::path m_file;
  DocumentOpener m_opener;
  bool m_added = false;
  std::optional<bool> m_written;
  // Rows from 0; the cells of a row are in ascending order of column, each column once, which At
  // relies on.
  std::map<std::uint32_t, std::vector<Cell>> m_rows;
  // The row At used last, or end(). It must follow m_rows, from which it is initialised.
  std::map<std::uint32_t, std::vector<Cell>>::iterator m_last = m_rows.end();
  std::map<std::uint16_t, double> m_widths;
  std::pair<std::uint32_t, std::uint16_t> m_selection{0, 0};
};

// The base of the model's objects: no member unless an object names it.
class Object : public IAutoObject {
 public:
  bool Get(const std::wstring&, const std::optional<Variant>&, Variant&) override { return false; }
  bool Put(const std::wstring&, const Variant&) override { return false; }
  bool Call(const std::wstring&, const std::optional<Variant>&) override { return false; }
};

// The fill of one cell, looked up in the book at each change because a stored reference could go
// stale when cells are inserted. Setting a colour creates the cell if needed.
class Interior : public Object {
 public:
  Interior(std::shared_ptr<Book> book, std::uint32_t row, std::uint16_t column)
      : m_book(std::move(book)), m_row(row), m_column(column) {}
  bool Put(const std::wstring& name, const Variant& value) override {
    if (name != L"ColorIndex" || value.type != Variant::Type::I4) return false;
    const std::int32_t index = value.i4;
    if (index != kXlNone && index != kXlAutomatic && (index < 1 || index > 56)) return false;
    m_book->At(m_row, m_column).fill = index > 0 ? static_cast<std::uint8_t>(index) : 0;
    return true;
  }

 private:
  std::shared_ptr<Book> m_book;
  std::uint32_t m_row;
  std::uint16_t m_column;
};

// One cell as a position in the book; several ranges on one position act on the same cell.
class Range : public Object {
 public:
  Range(std::shared_ptr<Book> book, std::uint32_t row, std::uint16_t column)
      : m_book(std::move(book)), m_row(row), m_column(column) {}
  bool Get(const std::wstring& name, const std::optional<Variant>& arg, Variant& result) override {
    if (name != L"Interior" || arg) return false;
    result = Variant::Of(std::make_shared<Interior>(m_book, m_row, m_column));
    return true;
  }
  bool Put(const std::wstring& name, const Variant& value) override {
    if (name != L"FormulaR1C1") return false;
    switch (value.type) {
      case Variant::Type::I4:
        Set(Cell::Kind::Number, value.i4);
        return true;
      case Variant::Type::Bool:
        Set(Cell::Kind::Boolean, value.boolean ? 1 : 0);
        return true;
      case Variant::Type::Str:
        Type(value.str);
        return true;
      default:
        return false;
    }
  }
  bool Call(const std::wstring& name, const std::optional<Variant>& arg) override {
    if (name != L"Select" || arg) return false;
    m_book->Select(m_row, m_column);
    return true;
  }

 private:
  // Replaces the content but leaves the fill. Format and text are reset too, so a number put over
  // a date does not show as a date.
  Cell& Set(Cell::Kind kind, double number, NumFormat format = NumFormat::General) {
    Cell& c = m_book->At(m_row, m_column);
    c.kind = kind;
    c.number = number;
    c.format = format;
    c.text.clear();
    return c;
  }
  // As the program reads a typed entry: "'" keeps the rest a text, a number and a date in the
  // console's own form become such, the rest is text. A formula is never made from a text.
  void Type(const std::wstring& entry) {
    if (entry.empty() || entry == L"'") {
      Set(Cell::Kind::Blank, 0);
      return;
    }
    if (entry.front() == L'\'') {
      // "'007" is kept as the text 007 instead of becoming the number 7.
      Set(Cell::Kind::Text, 0).text = ToUtf8(std::wstring_view(entry).substr(1));
      return;
    }
    std::string utf8 = ToUtf8(entry);
    // The number is tried first: "14.12" becomes 14.12, while "14.12.2026 09:30" leaves characters
    // over and goes on to the date.
    if (const auto number = ParseNumber(utf8)) {
      Set(Cell::Kind::Number, *number);
    } else if (const auto date = ParseDate(utf8)) {
      Set(Cell::Kind::Number, date->first, date->second);
    } else {
      Set(Cell::Kind::Text, 0).text = std::move(utf8);
    }
  }

  std::shared_ptr<Book> m_book;
  std::uint32_t m_row;
  std::uint16_t m_column;
};

// A column of the sheet, which takes only a whole width from 0 to 255, the spreadsheet's upper
// limit.
class Column : public Object {
 public:
  Column(std::shared_ptr<Book> book, std::uint16_t column) : m_book(std::move(book)), m_column(column) {}
  bool Put(const std::wstring& name, const Variant& value) override {
    if (name != L"ColumnWidth" || value.type != Variant::Type::I4 || value.i4 < 0 || value.i4 > 255) return false;
    m_book->SetWidth(m_column, value.i4);
    return true;
  }

 private:
  std::shared_ptr<Book> m_book;
  std::uint16_t m_column;
};

class Workbooks : public Object {
 public:
  explicit Workbooks(std::shared_ptr<Book> book) : m_book(std::move(book)) {}
  bool Call(const std::wstring& name, const std::optional<Variant>& arg) override {
    return name == L"Add" && !arg && m_book->Add();
  }

 private:
  std::shared_ptr<Book> m_book;
};

class Application : public Object {
 public:
  explicit Application(std::shared_ptr<Book> book) : m_book(std::move(book)) {}
  bool Get(const std::wstring& name, const std::optional<Variant>& arg, Variant& result) override {
    if (name == L"Workbooks" && !arg) {
      result = Variant::Of(std::make_shared<Workbooks>(m_book));
      return true;
    }
    // Workbooks is answered above this check, since it is the way to add the book.
    if (!m_book->Added()) return false;  // no active sheet
    if (name == L"Range" && arg && arg->type == Variant::Type::Str) {
      const auto cell = ParseCell(arg->str);
      if (!cell) return false;
      result = Variant::Of(std::make_shared<Range>(m_book, cell->first, cell->second));
      return true;
    }
    if (name == L"Columns" && arg && arg->type == Variant::Type::I4) {
      // Columns are numbered from 1 by the caller and from 0 in the book: 1 becomes 0, 16384
      // becomes 16383.
      if (arg->i4 < 1 || static_cast<std::uint32_t>(arg->i4) > kColumns) return false;
      result = Variant::Of(std::make_shared<Column>(m_book, static_cast<std::uint16_t>(arg->i4 - 1)));
      return true;
    }
    if (name == L"Selection" && !arg) {
      const auto [row, column] = m_book->Selection();
      result = Variant::Of(std::make_shared<Range>(m_book, row, column));
      return true;
    }
    return false;
  }
  bool Put(const std::wstring& name, const Variant& value) override {
    // False is accepted without effect; True fails when the file cannot be written or the opener
    // does not start.
    if (name == L"Visible" && value.type == Variant::Type::Bool) return !value.boolean || m_book->Show();
    if (name == L"WindowState" && value.type == Variant::Type::I4)
      return std::find(std::begin(kWindowStates), std::end(kWindowStates), value.i4) != std::end(kWindowStates);
    return false;
  }
  bool Call(const std::wstring& name, const std::optional<Variant>& arg) override {
    return name == L"Quit" && !arg && m_book->Write();
  }

 private:
  std::shared_ptr<Book> m_book;
};

}  // namespace

std::shared_ptr<IAutoObject> StartXlsxApplication(const std::filesystem::path& folder, DocumentOpener opener,
                                                  std::filesystem::path* path) {
  std::error_code ec;
  // An error here is not examined; a folder that could not be made shows when the probe fails to
  // open.
  std::filesystem::create_directories(folder, ec);
  const auto t = OleDate::Now().ToParts().value_or(DateTimeParts{});
  const std::string stem = ToUtf8(
      Format(L"Journal-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second));
  std::filesystem::path file = folder / (stem + ".xlsx");
  // A name already taken gets a number, from "-2" on, so an earlier export is not overwritten.
  for (int n = 2; std::filesystem::exists(file, ec); ++n) file = folder / (stem + "-" + std::to_string(n) + ".xlsx");
  {
    // The file is made now, so that a folder that takes no file stops the export before it starts.
    std::ofstream probe(file, std::ios::binary);
    if (!probe) return nullptr;
  }
  if (!opener)
    opener = [](const std::filesystem::path& p) { return OpenDocument(p.string()).pid != 0; };
  if (path) *path = file;
  return std::make_shared<Application>(std::make_shared<Book>(file, std::move(opener)));
}

}  // namespace vexo::excel
