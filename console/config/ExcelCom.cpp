#include "console/config/ExcelCom.h"

#include <fstream>
#include <system_error>

#include <xlsxwriter.h>

#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

constexpr int kFillIndexes[] = {3, 5, 6};
constexpr lxw_color_t kFillColours[] = {0xFF0000, 0x0000FF, 0xFFFF00};

bool Ok(lxw_error e) { return e == LXW_NO_ERROR; }

bool InRange(int row, int column) { return row >= 1 && column >= 1 && row <= 1'048'576 && column <= 16'384; }

}  // namespace

ExcelCom::ExcelCom(std::filesystem::path folder, Opener opener)
    : m_folder(folder.empty() ? vexo::UserDataDir() / "Reports" : std::move(folder)),
      m_opener(std::move(opener)) {
  if (!m_opener)
    m_opener = [](const std::filesystem::path& path) {
      return vexo::SpawnProgram("/usr/bin/xdg-open", {path.string()}).pid != 0;
    };
}

ExcelCom::~ExcelCom() { Close(); }

bool ExcelCom::Open() {
  Close();
  std::error_code ec;
  std::filesystem::create_directories(m_folder, ec);
  const auto t = vexo::OleDate::Now().ToParts().value_or(vexo::DateTimeParts{});
  const std::string stem = vexo::ToUtf8(
      vexo::Format(L"Journal-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second));
  m_path = m_folder / (stem + ".xlsx");
  for (int n = 2; std::filesystem::exists(m_path, ec); ++n)
    m_path = m_folder / (stem + "-" + std::to_string(n) + ".xlsx");
  {
    std::ofstream probe(m_path, std::ios::binary);
    if (!probe) return false;
  }
  m_book = workbook_new(m_path.string().c_str());
  if (!m_book) return false;
  m_sheet = workbook_add_worksheet(m_book, nullptr);
  m_dateFormat = workbook_add_format(m_book);
  if (!m_sheet || !m_dateFormat) {
    Close();
    return false;
  }
  format_set_num_format(m_dateFormat, "dd.mm.yyyy hh:mm:ss");
  return true;
}

bool ExcelCom::SetColumnWidth(int column, double width) {
  if (!m_sheet || !InRange(1, column)) return false;
  const auto c = static_cast<lxw_col_t>(column - 1);
  return Ok(worksheet_set_column(m_sheet, c, c, width, nullptr));
}

bool ExcelCom::SetCellText(int row, int column, const std::wstring& text) {
  if (!m_sheet || !InRange(row, column)) return false;
  const std::string utf8 = vexo::ToUtf8(text);
  const auto r = static_cast<lxw_row_t>(row - 1);
  const auto c = static_cast<lxw_col_t>(column - 1);
  if (utf8.empty()) return Ok(worksheet_write_blank(m_sheet, r, c, nullptr));
  return Ok(worksheet_write_string(m_sheet, r, c, utf8.c_str(), nullptr));
}

bool ExcelCom::SetCellVariant(int row, int column, const vexo::OleDate& time) {
  if (!m_sheet || !InRange(row, column)) return false;
  const auto r = static_cast<lxw_row_t>(row - 1);
  const auto c = static_cast<lxw_col_t>(column - 1);
  const auto t = time.IsValid() ? time.ToParts() : std::nullopt;
  if (!t) return Ok(worksheet_write_blank(m_sheet, r, c, nullptr));
  lxw_datetime d{t->year, t->month, t->day, t->hour, t->minute, static_cast<double>(t->second)};
  return Ok(worksheet_write_datetime(m_sheet, r, c, &d, m_dateFormat));
}

lxw_format* ExcelCom::Fill(int colourIndex) {
  for (int i = 0; i < 3; ++i) {
    if (kFillIndexes[i] != colourIndex) continue;
    if (!m_fills[i]) {
      m_fills[i] = workbook_add_format(m_book);
      if (!m_fills[i]) return nullptr;
      format_set_pattern(m_fills[i], LXW_PATTERN_SOLID);
      format_set_bg_color(m_fills[i], kFillColours[i]);
    }
    return m_fills[i];
  }
  return nullptr;
}

bool ExcelCom::FillRange(int row, int, int colourIndex) {
  if (!m_sheet || !InRange(row, 1)) return false;
  lxw_format* fill = Fill(colourIndex);
  return fill && Ok(worksheet_write_blank(m_sheet, static_cast<lxw_row_t>(row - 1), 0, fill));
}

std::wstring ExcelCom::CellName(int row, int column) {
  std::wstring letters;
  for (int c = column; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<wchar_t>(L'A' + (c - 1) % 26));
  return letters + std::to_wstring(row);
}

bool ExcelCom::Exec(const std::wstring& statement) {
  static const std::wstring kBegin = L"Range(\"", kEnd = L"\").Select";
  if (!m_sheet || statement.size() <= kBegin.size() + kEnd.size() || statement.rfind(kBegin, 0) != 0 ||
      statement.compare(statement.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
    return false;
  const std::string cell =
      vexo::ToUtf8(statement.substr(kBegin.size(), statement.size() - kBegin.size() - kEnd.size()));
  const lxw_row_t r = lxw_name_to_row(cell.c_str());
  const lxw_col_t c = lxw_name_to_col(cell.c_str());
  worksheet_set_selection(m_sheet, r, c, r, c);
  return true;
}

bool ExcelCom::Close() {
  if (!m_book) return false;
  const bool written = Ok(workbook_close(m_book));
  m_book = nullptr;
  m_sheet = nullptr;
  m_dateFormat = nullptr;
  for (auto& f : m_fills) f = nullptr;
  return written;
}

bool ExcelCom::Show() { return Close() && m_opener(m_path); }
