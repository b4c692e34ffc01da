/*
 * Drives a spreadsheet application through automation objects to fill and show one workbook. Open
 * starts the application and adds the workbook, the cell setters write into it, Show makes it
 * visible and Close quits it. Cells are reached directly through Range, while column width and row
 * colour are written as short statements that Exec splits into a chain of property reads ending in
 * a Put or a Call. The methods share m_app: while it is empty, the ones that drive the application
 * return false.
 */
#include "console/config/ExcelCom.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/text/Text.h"

namespace {

using vexo::excel::IAutoObject;
using Variant = ExcelCom::Variant;

// Open and Show put these two numbers directly; the name table below serves only names met in a
// statement's text.
constexpr std::int32_t kXlMinimized = -4140;
constexpr std::int32_t kXlNormal = -4143;

struct Constant {
  const wchar_t* name;
  std::int32_t value;
};

// The spreadsheet's published values, searched in this order.
constexpr Constant kConstants[] = {
    {L"xlMaximized", -4137}, {L"xlMinimized", -4140}, {L"xlNormal", -4143},
    {L"xlInsideHorizontal", 12}, {L"xlInsideVertical", 11}, {L"xlDiagonalDown", 5},
    {L"xlDiagonalUp", 6}, {L"xlEdgeBottom", 9}, {L"xlEdgeLeft", 7},
    {L"xlEdgeRight", 10}, {L"xlEdgeTop", 8}, {L"xlContinuous", 1},
    {L"xlDash", -4115}, {L"xlDashDot", 4}, {L"xlDashDotDot", 5},
    {L"xlDot", -4118}, {L"xlDouble", -4119}, {L"xlSlantDashDot", 13},
    {L"xlLineStyleNone", -4142}, {L"xlHairline", 1}, {L"xlMedium", -4138},
    {L"xlThick", 4}, {L"xlThin", 2}, {L"xlAll", -4104},
    {L"xlAutomatic", -4105}, {L"xlBoth", 1}, {L"xlCenter", -4108},
    {L"xlChecker", 9}, {L"xlCircle", 8}, {L"xlCorner", 2},
    {L"xlCrissCross", 16}, {L"xlCross", 4}, {L"xlDiamond", 2},
    {L"xlDistributed", -4117}, {L"xlDoubleAccounting", 5}, {L"xlFixedValue", 1},
    {L"xlFormats", -4122}, {L"xlGray16", 17}, {L"xlGray8", 18},
    {L"xlGrid", 15}, {L"xlHigh", -4127}, {L"xlInside", 2},
    {L"xlJustify", -4130}, {L"xlLightDown", 13}, {L"xlLightHorizontal", 11},
    {L"xlLightUp", 14}, {L"xlLightVertical", 12}, {L"xlLow", -4134},
    {L"xlManual", -4135}, {L"xlMinusValues", 3}, {L"xlModule", -4141},
    {L"xlNextToAxis", 4}, {L"xlNone", -4142}, {L"xlNotes", -4144},
    {L"xlOff", -4146}, {L"xlOn", 1}, {L"xlPercent", 2},
    {L"xlPlus", 9}, {L"xlPlusValues", 2}, {L"xlSemiGray75", 10},
    {L"xlShowLabel", 4}, {L"xlShowLabelAndPercent", 5}, {L"xlShowPercent", 3},
    {L"xlShowValue", 2}, {L"xlSimple", -4154}, {L"xlSingle", 2},
    {L"xlSingleAccounting", 4}, {L"xlSolid", 1}, {L"xlSquare", 1},
    {L"xlStar", 5}, {L"xlStError", 4}, {L"xlToolbarButton", 2},
    {L"xlTriangle", 3}, {L"xlGray25", -4124}, {L"xlGray50", -4125},
    {L"xlGray75", -4126}, {L"xlBottom", -4107}, {L"xlLeft", -4131},
    {L"xlRight", -4152}, {L"xlTop", -4160}, {L"xl3DBar", -4099},
    {L"xl3DSurface", -4103}, {L"xlBar", 2}, {L"xlColumn", 3},
    {L"xlCombination", -4111}, {L"xlCustom", -4114}, {L"xlDefaultAutoFormat", -1},
    {L"xlMaximum", 2}, {L"xlMinimum", 4}, {L"xlOpaque", 3},
    {L"xlTransparent", 2}, {L"xlBidi", -5000}, {L"xlLatin", -5001},
    {L"xlContext", -5002}, {L"xlLTR", -5003}, {L"xlRTL", -5004},
    {L"xlFullScript", 1}, {L"xlPartialScript", 2}, {L"xlMixedScript", 3},
    {L"xlMixedAuthorizedScript", 4}, {L"xlVisualCursor", 2}, {L"xlLogicalCursor", 1},
    {L"xlSystem", 1}, {L"xlPartial", 3}, {L"xlHindiNumerals", 3},
    {L"xlBidiCalendar", 3}, {L"xlGregorian", 2}, {L"xlComplete", 4},
    {L"xlScale", 3}, {L"xlClosed", 3}, {L"xlColor1", 7},
    {L"xlColor2", 8}, {L"xlColor3", 9}, {L"xlConstants", 2},
    {L"xlContents", 2}, {L"xlBelow", 1}, {L"xlCascade", 7},
    {L"xlCenterAcrossSelection", 7}, {L"xlChart4", 2}, {L"xlChartSeries", 17},
    {L"xlChartShort", 6}, {L"xlChartTitles", 18}, {L"xlClassic1", 1},
    {L"xlClassic2", 2}, {L"xlClassic3", 3}, {L"xl3DEffects1", 13},
    {L"xl3DEffects2", 14}, {L"xlAbove", 0}, {L"xlAccounting1", 4},
    {L"xlAccounting2", 5}, {L"xlAccounting3", 6}, {L"xlAccounting4", 17},
    {L"xlAdd", 2}, {L"xlDebugCodePane", 13}, {L"xlDesktop", 9},
    {L"xlDirect", 1}, {L"xlDivide", 5}, {L"xlDoubleClosed", 5},
    {L"xlDoubleOpen", 4}, {L"xlDoubleQuote", 1}, {L"xlEntireChart", 20},
    {L"xlExcelMenus", 1}, {L"xlExtended", 3}, {L"xlFill", 5},
    {L"xlFirst", 0}, {L"xlFloating", 5}, {L"xlFormula", 5},
    {L"xlGeneral", 1}, {L"xlGridline", 22}, {L"xlIcons", 1},
    {L"xlImmediatePane", 12}, {L"xlInteger", 2}, {L"xlLast", 1},
    {L"xlLastCell", 11}, {L"xlList1", 10}, {L"xlList2", 11},
    {L"xlList3", 12}, {L"xlLocalFormat1", 15}, {L"xlLocalFormat2", 16},
    {L"xlLong", 3}, {L"xlLotusHelp", 2}, {L"xlMacrosheetCell", 7},
    {L"xlMixed", 2}, {L"xlMultiply", 4}, {L"xlNarrow", 1},
    {L"xlNoDocuments", 3}, {L"xlOpen", 2}, {L"xlOutside", 3},
    {L"xlReference", 4}, {L"xlSemiautomatic", 2}, {L"xlShort", 1},
    {L"xlSingleQuote", 2}, {L"xlStrict", 2}, {L"xlSubtract", 3},
    {L"xlTextBox", 16}, {L"xlTiled", 1}, {L"xlTitleBar", 8},
    {L"xlToolbar", 1}, {L"xlVisible", 12}, {L"xlWatchPane", 11},
    {L"xlWide", 3}, {L"xlWorkbookTab", 6}, {L"xlWorksheet4", 1},
    {L"xlWorksheetCell", 3}, {L"xlWorksheetShort", 5}, {L"xlAllExceptBorders", 7},
    {L"xlLeftToRight", 2}, {L"xlTopToBottom", 1}, {L"xlVeryHidden", 2},
    {L"xlDrawingObject", 14},
};
// Stops the build when an entry of the table is lost or added by accident.
static_assert(std::size(kConstants) == 190);

bool IsBlank(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// Base 10 as the wide-text-to-long conversion reads it, held to 32 bits as that conversion is
// on the spreadsheet's side.
std::int32_t ReadInteger(const std::wstring& text) {
  // Reads blanks, one optional sign, then digits up to the first other character. Text without
  // digits gives 0, and "12 pt" gives 12.
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + (text[i] - L'0');
    // Held at 2147483648, one above INT_MAX, so that a long run of digits cannot overflow v while
    // INT_MIN can still be reached. "-2147483649" stops at 2147483648 and is negated to INT_MIN;
    // without the sign, the clamp below lowers it to 2147483647.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  return static_cast<std::int32_t>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

// An empty folder is replaced by the Reports folder of the user data here, at construction, not
// when the application starts. The starter holds this in order to fill m_path, so it must not
// outlive the object or be used from a copy of it.
ExcelCom::ExcelCom(std::filesystem::path folder, Opener opener)
    : m_starter([this, folder = folder.empty() ? vexo::UserDataDir() / "Reports" : std::move(folder),
                 opener = std::move(opener)]() {
        return vexo::excel::StartXlsxApplication(folder, opener, &m_path);
      }) {}

ExcelCom::ExcelCom(Starter starter) : m_starter(std::move(starter)) {}

// Quits an application that is still running; after an explicit Close, m_app is empty and nothing
// more happens.
ExcelCom::~ExcelCom() { Close(); }

bool ExcelCom::Open() {
  // A second call starts no second application and repeats the first result. If the workbook list
  // could not be had, m_app stays set with m_bOpened false, so Close has to come before another
  // try.
  if (m_app || !m_starter) return m_bOpened;
  m_app = m_starter();
  if (!m_app) return false;
  Variant books;
  if (m_app->Get(L"Workbooks", std::nullopt, books) && books.IsObject()) {
    books.object->Call(L"Add", std::nullopt);
    m_bOpened = true;
  }
  // Kept minimized while the cells are being filled; Show brings the window back to normal. The
  // result is ignored, as the window state does not decide whether the workbook is open.
  if (m_bOpened) m_app->Put(L"WindowState", Variant::Int(kXlMinimized));
  return m_bOpened;
}

bool ExcelCom::Show() {
  if (!m_app) return false;
  // The product writes the file here: its failure is the export's.
  const bool shown = m_app->Put(L"Visible", Variant::Boolean(true));
  // Undoes the minimizing done by Open. Only the result of Visible is reported.
  m_app->Put(L"WindowState", Variant::Int(kXlNormal));
  return shown;
}

// Two steps: Range is read with the cell's name, such as "AB3" for row 3 and column 28, and the
// value is put on the object that comes back. The other cell setters all end here.
bool ExcelCom::SetCell(int row, int column, Variant value) {
  if (!m_app) return false;
  Variant range;
  if (!m_app->Get(L"Range", Variant::Text(CellName(row, column)), range) || !range.IsObject()) return false;
  return range.object->Put(L"FormulaR1C1", value);
}

bool ExcelCom::SetCell(int row, int column, std::int32_t value) { return SetCell(row, column, Variant::Int(value)); }

bool ExcelCom::SetCellText(int row, int column, const std::wstring& text) {
  // The leading apostrophe is the spreadsheet's mark for literal text, so "007" keeps its zeros
  // and "=A1" does not become a formula. SetCellVariant sends the text without it and leaves the
  // reading to the spreadsheet.
  return SetCell(row, column, Variant::Text(L"'" + text));
}

bool ExcelCom::SetCellVariant(int row, int column, const std::wstring& text) {
  return SetCell(row, column, Variant::Text(text));
}

bool ExcelCom::SetCellVariant(int row, int column, const vexo::OleDate& time) {
  // An invalid time, or one that yields no parts, writes an empty cell instead of a made-up date.
  const auto t = time.IsValid() ? time.ToParts() : std::nullopt;
  if (!t) return SetCellVariant(row, column, std::wstring());
  // "dd.mm.yyyy hh:mm:ss", digit by digit: every row of an export passes here.
  std::wstring text = L"00.00.0000 00:00:00";
  // Writes the digits from right to left over the zeros of the template. put(0, 7, 2) sets text[1]
  // to 7 and then text[0] to 0, giving "07". The positions passed below must match the template,
  // or the separators are overwritten.
  const auto put = [&text](std::size_t at, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + static_cast<std::size_t>(i)] = L'0' + value % 10;
  };
  put(0, t->day, 2);
  put(3, t->month, 2);
  put(6, t->year, 4);
  put(11, t->hour, 2);
  put(14, t->minute, 2);
  put(17, t->second, 2);
  return SetCellVariant(row, column, text);
}

bool ExcelCom::SetColumnWidth(int column, int width) {
  // Column 3 and width 12 become "Columns(3).ColumnWidth = 12", which Exec runs as a Get of
  // Columns with 3 and a Put of ColumnWidth with 12.
  return Exec(L"Columns(" + std::to_wstring(column) + L").ColumnWidth = " + std::to_wstring(width));
}

bool ExcelCom::FillRange(int row, int colourIndex) {
  // Selects the cell in column A of the row. The next statement works on whatever is selected, so
  // it must follow this one and is skipped when the selecting fails.
  if (!Exec(L"Range(\"" + CellName(row, 1) + L"\").Select")) return false;
  return Exec(L"Selection.Interior.ColorIndex = " + std::to_wstring(colourIndex));
}

std::wstring ExcelCom::CellName(int row, int column) {
  std::wstring letters;
  // Letters count from 1 and have no zero, hence the c - 1 in both places. Column 28 gives B (27 %
  // 26 = 1), then c = 27 / 26 = 1 gives A, so "AB"; column 26 gives Z and stops. A column below 1
  // yields no letters, just the row number.
  for (int c = column; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<wchar_t>(L'A' + (c - 1) % 26));
  return letters + std::to_wstring(row);
}

bool ExcelCom::Exec(const std::wstring& statement) {
  // The first '=' parts the target from the value, and each dot before it parts two steps. Quotes
  // are not considered here, so an argument left of the '=' must contain neither character; the
  // value itself may hold dots.
  const std::size_t eq = statement.find(L'=');
  const std::wstring chain = statement.substr(0, eq);
  const std::wstring value = eq == std::wstring::npos ? std::wstring() : statement.substr(eq + 1);
  std::vector<std::wstring> steps;
  std::size_t from = 0;
  for (std::size_t dot; (dot = chain.find(L'.', from)) != std::wstring::npos; from = dot + 1)
    steps.push_back(chain.substr(from, dot - from));
  const std::wstring last = chain.substr(from);

  if (!m_app) return false;
  std::shared_ptr<IAutoObject> current = m_app;
  std::wstring name;
  for (const std::wstring& step : steps) {
    Variant arg, result;
    const bool hasArg = ParseValue(step, name, arg);
    // Every step but the last must yield an object, as the next name is looked up on it. The first
    // that doesn't ends the statement, and nothing is put or called.
    if (!current->Get(name, hasArg ? std::optional<Variant>(arg) : std::nullopt, result) || !result.IsObject())
      return false;
    // Takes hold of the object before result goes out of scope at the end of the round.
    current = result.object;
  }
  Variant arg;
  if (!value.empty()) {
    // The value is dressed as an argument so that one parser reads both: "ColumnWidth " and " 12"
    // become "ColumnWidth ( 12)". Since ParseValue takes the first pair of parentheses, the last
    // step of an assignment must have no argument of its own.
    ParseValue(last + L"(" + value + L")", name, arg);
    return current->Put(name, arg);
  }
  // With nothing to assign, the last step is a method call, as in Range("A5").Select.
  const bool hasArg = ParseValue(last, name, arg);
  return current->Call(name, hasArg ? std::optional<Variant>(arg) : std::nullopt);
}

// Returns whether the step has an opening parenthesis; without one, value is left untouched. The
// kind of the argument is tried in order: quoted text, True or False, a name starting with xl, and
// otherwise an integer.
bool ExcelCom::ParseValue(const std::wstring& step, std::wstring& name, Variant& value) {
  const std::size_t open = step.find(L'(');
  if (open == std::wstring::npos) {
    name = vexo::Trim(step);
    return false;
  }
  name = vexo::Trim(step.substr(0, open));
  const std::size_t close = step.find(L')', open + 1);
  // Empty parentheses or a missing ')' leave arg empty, which falls through to ReadInteger and
  // becomes 0.
  const std::wstring arg =
      close == std::wstring::npos ? std::wstring() : vexo::Trim(step.substr(open + 1, close - open - 1));
  if (!arg.empty() && arg.front() == L'"' && arg.back() == L'"') {
    std::wstring text;
    // Drops every quote, those inside the text as well, so a doubled quote does not survive as
    // one.
    std::copy_if(arg.begin(), arg.end(), std::back_inserter(text), [](wchar_t c) { return c != L'"'; });
    value = Variant::Text(std::move(text));
  } else if (arg == L"True" || arg == L"False") {
    value = Variant::Boolean(arg == L"True");
  } else if (arg.rfind(L"xl", 0) == 0) {
    value = Variant::Int(ConstantValue(arg));
  } else {
    value = Variant::Int(ReadInteger(arg));
  }
  return true;
}

std::int32_t ExcelCom::ConstantValue(const std::wstring& name) {
  for (const Constant& c : kConstants)
    if (name == c.name) return c.value;
  // An unknown name gives 0, the same as the names whose value is 0, such as xlFirst, so a
  // misspelling goes unreported.
  return 0;
}

bool ExcelCom::Close() {
  if (!m_app) return false;
  const bool ended = m_app->Call(L"Quit", std::nullopt);
  // Released even when Quit fails, so that Open can start a new application afterwards. False
  // therefore means either a failed Quit or that nothing was running.
  m_app.reset();
  m_bOpened = false;
  return ended;
}
