// The spreadsheet road of the exports: the statements and values sent to the spreadsheet's object
// model (a recorder), and the .xlsx workbook that the product's model writes, read back as the
// spreadsheet program reads it.
#include "console/config/ExcelCom.h"

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "console/config/tests/WorkbookReader.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;
using vexo::excel::IAutoObject;
using Variant = ExcelCom::Variant;
using Log = std::vector<std::string>;

// Gives a value as text with a leading blank, so it can be appended straight to a member name in
// the log. The argument test also compares values through it, which means that objects and empty
// values are told apart by kind only.
std::string Describe(const Variant& v) {
  switch (v.type) {
    case Variant::Type::I4:
      return " i4 " + std::to_string(v.i4);
    case Variant::Type::Bool:
      return v.boolean ? " true" : " false";
    case Variant::Type::Str:
      return " str " + vexo::ToUtf8(v.str);
    case Variant::Type::Object:
      return " object";
    default:
      return " empty";
  }
}

// Every member reached, one line each ("get Columns i4 2", "put ColumnWidth i4 30", "call Add").
// A member named in `fail` fails; one named in `scalar` yields a number, not an object.
struct Model {
  Log log;
  std::set<std::wstring> fail, scalar;
};

// Stands in for the spreadsheet's objects. Each object it hands out refers to the same Model, so a
// chain such as Selection.Interior.ColorIndex ends up in one log in the order of the calls. The
// Model is held by reference and must outlive all recorders.
class Recorder : public IAutoObject {
 public:
  explicit Recorder(Model& model) : m_model(model) {}
  bool Get(const std::wstring& name, const std::optional<Variant>& arg, Variant& result) override {
    // The access is logged before the failure is decided, so a failing member still shows as the
    // last line of its log.
    m_model.log.push_back("get " + vexo::ToUtf8(name) + (arg ? Describe(*arg) : ""));
    if (m_model.fail.count(name)) return false;
    // A scalar member succeeds but yields a number, which lets a test tell "the get failed" from
    // "the get gave nothing to go on with".
    result = m_model.scalar.count(name) ? Variant::Int(1) : Variant::Of(std::make_shared<Recorder>(m_model));
    return true;
  }
  bool Put(const std::wstring& name, const Variant& value) override {
    m_model.log.push_back("put " + vexo::ToUtf8(name) + Describe(value));
    return !m_model.fail.count(name);
  }
  bool Call(const std::wstring& name, const std::optional<Variant>& arg) override {
    m_model.log.push_back("call " + vexo::ToUtf8(name) + (arg ? Describe(*arg) : ""));
    return !m_model.fail.count(name);
  }

 private:
  Model& m_model;
};

// Pairs the recorder's log with the object under test. The model is declared before the book so
// that it outlives it, and since the factory captures this, a Recorded must stay where it was
// built.
struct Recorded {
  Model model;
  ExcelCom book{[this] { return std::make_shared<Recorder>(model); }};
  // The log of what the call sent, the opening left out.
  Log Sent(const std::function<bool(ExcelCom&)>& call, bool& result) {
    model.log.clear();
    result = call(book);
    return model.log;
  }
};

TEST(ExcelComExec, RunsEachStepOnTheObjectTheLastOneGave) {
  struct Case {
    const char* name;
    const wchar_t* statement;
    std::set<std::wstring> fail, scalar;
    Log sent;
    bool result;
  };
  // A statement is split at its dots: each step but the last is a get on the object before it, and
  // the last is a put when a value follows '=', otherwise a call. "Visible =" has nothing after
  // the sign and is a call, while "Visible = " has a blank, which reads as the number 0 and is
  // put.
  const Case cases[] = {
      {"column width", L"Columns(2).ColumnWidth = 30", {}, {}, {"get Columns i4 2", "put ColumnWidth i4 30"}, true},
      {"bare name calls", L"Quit", {}, {}, {"call Quit"}, true},
      {"'=' and nothing calls", L"Visible =", {}, {}, {"call Visible"}, true},
      {"'=' and a blank puts 0", L"Visible = ", {}, {}, {"put Visible i4 0"}, true},
      {"selection of a cell", L"Range(\"A5\").Select", {}, {}, {"get Range str A5", "call Select"}, true},
      {"one argument only", L"Cells(1, 2).Value = 5", {}, {}, {"get Cells i4 1", "put Value i4 5"}, true},
      {"value cut at ')'", L"Selection.Interior.ColorIndex = 6)9", {}, {},
       {"get Selection", "get Interior", "put ColorIndex i4 6"}, true},
      {"constant value", L"WindowState = xlMaximized", {}, {}, {"put WindowState i4 -4137"}, true},
      {"a failing step ends it", L"Missing.Interior.ColorIndex = 3", {L"Missing"}, {}, {"get Missing"}, false},
      {"a number is no object", L"Count.Interior.ColorIndex = 3", {}, {L"Count"}, {"get Count"}, false},
      {"the last put's result", L"Selection.Broken = 1", {L"Broken"}, {}, {"get Selection", "put Broken i4 1"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded r;
    // Opening comes before the failures are set, so they hit only the statement and not the start
    // of the program.
    ASSERT_TRUE(r.book.Open());
    r.model.fail = c.fail;
    r.model.scalar = c.scalar;
    // Starts as the wrong answer, so the check below passes only if the call's result was really
    // stored.
    bool result = !c.result;
    EXPECT_EQ(r.Sent([&](ExcelCom& b) { return b.Exec(c.statement); }, result), c.sent);
    EXPECT_EQ(result, c.result);
  }
  // A factory that gives no object makes Open fail, and later statements must then return false
  // instead of reaching for one.
  ExcelCom none([] { return nullptr; });
  EXPECT_FALSE(none.Open());
  EXPECT_FALSE(none.Exec(L"Quit")) << "no application";
}

TEST(ExcelComExec, ArgumentsConvertByTheFirstRuleThatFits) {
  struct Case {
    const wchar_t* step;
    const char* name;
    Variant want;
  };
  // True, False and the xl names match only in their exact case, so "true" and "xlnormal" fall
  // through to the number rule and give 0. Numbers stop at the first character that does not fit
  // (12.5 gives 12) and are capped at 2147483647. Quoted text loses all its quotes, so "a"b"
  // becomes ab. Only the first of several arguments counts, and an opening bracket with nothing
  // after it still counts as an argument, 0.
  const Case cases[] = {
      {L"F(True)", "F", Variant::Boolean(true)},
      {L"F(False)", "F", Variant::Boolean(false)},
      {L"F(true)", "F", Variant::Int(0)},
      {L"F(xlNormal)", "F", Variant::Int(-4143)},
      {L"F(xlDrawingObject)", "F", Variant::Int(14)},
      {L"F(xlLineStyleNone)", "F", Variant::Int(-4142)},
      {L"F(xlnormal)", "F", Variant::Int(0)},
      {L"F(xlNoSuchName)", "F", Variant::Int(0)},
      {L"F( 7 )", "F", Variant::Int(7)},
      {L"F(-4143)", "F", Variant::Int(-4143)},
      {L"F(12.5)", "F", Variant::Int(12)},
      {L"F(99999999999)", "F", Variant::Int(2147483647)},
      {L"F(abc)", "F", Variant::Int(0)},
      {L"F(\"A5\")", "F", Variant::Text(L"A5")},
      {L"F(\"a\"b\")", "F", Variant::Text(L"ab")},
      {L"F(\")", "F", Variant::Text(L"")},
      {L"Cells(1, 2)", "Cells", Variant::Int(1)},
      {L"  Name ( 3 ) tail", "Name", Variant::Int(3)},
      {L"F(", "F", Variant::Int(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vexo::ToUtf8(c.step));
    std::wstring name;
    Variant value;
    EXPECT_TRUE(ExcelCom::ParseValue(c.step, name, value));
    // The name is what stands before the bracket with the blanks trimmed: "  Name ( 3 ) tail"
    // gives Name, and the tail is ignored.
    EXPECT_EQ(vexo::ToUtf8(name), c.name);
    EXPECT_EQ(Describe(value), Describe(c.want));
  }
  std::wstring name;
  Variant kept = Variant::Int(99);
  // False here means "no argument", not an error: the trimmed name is still delivered, and the
  // caller's value must not be touched.
  EXPECT_FALSE(ExcelCom::ParseValue(L"  Select ", name, kept));
  EXPECT_EQ(name, L"Select");
  EXPECT_EQ(kept.i4, 99) << "a step without an argument leaves the value";
  // Names that share a value: the table's first match counts, and a missing name reads as 0.
  EXPECT_EQ(ExcelCom::ConstantValue(L"xlMaximized"), -4137);
  EXPECT_EQ(ExcelCom::ConstantValue(L"xlFirst"), 0);
  EXPECT_EQ(ExcelCom::ConstantValue(L"xlRTL"), -5004);
  EXPECT_EQ(ExcelCom::ConstantValue(L"xlBidi"), -5000);
}

TEST(ExcelComCalls, EachOperationSendsItsMembers) {
  struct Case {
    const char* name;
    std::function<bool(ExcelCom&)> call;
    std::set<std::wstring> fail;
    Log sent;
    bool result;
  };
  // Cells are addressed row first, so (3, 2) is B3 and (1, 27) is AA1. SetCellText puts an
  // apostrophe before "=x" so that the spreadsheet keeps it as text, while SetCellVariant sends
  // "12" bare and leaves the typing to the program. A fill is two statements, select and then
  // colour, and the second is not sent when the first fails. Show sends both puts even if Visible
  // fails, but its result is then false.
  const Case cases[] = {
      {"integer cell", [](ExcelCom& b) { return b.SetCell(3, 2, 42); }, {},
       {"get Range str B3", "put FormulaR1C1 i4 42"}, true},
      {"text cell", [](ExcelCom& b) { return b.SetCellText(1, 27, L"=x"); }, {},
       {"get Range str AA1", "put FormulaR1C1 str '=x"}, true},
      {"typed cell", [](ExcelCom& b) { return b.SetCellVariant(2, 1, L"12"); }, {},
       {"get Range str A2", "put FormulaR1C1 str 12"}, true},
      {"time cell",
       [](ExcelCom& b) { return b.SetCellVariant(2, 1, vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 7)); }, {},
       {"get Range str A2", "put FormulaR1C1 str 09.03.2026 14:05:07"}, true},
      {"a rejected cell", [](ExcelCom& b) { return b.SetCell(0, 1, 1); }, {L"Range"}, {"get Range str A0"}, false},
      {"width", [](ExcelCom& b) { return b.SetColumnWidth(2, 30); }, {},
       {"get Columns i4 2", "put ColumnWidth i4 30"}, true},
      {"fill", [](ExcelCom& b) { return b.FillRange(5, 6); }, {},
       {"get Range str A5", "call Select", "get Selection", "get Interior", "put ColorIndex i4 6"}, true},
      {"fill without a selection", [](ExcelCom& b) { return b.FillRange(5, 6); }, {L"Select"},
       {"get Range str A5", "call Select"}, false},
      {"show", [](ExcelCom& b) { return b.Show(); }, {}, {"put Visible true", "put WindowState i4 -4143"}, true},
      {"show that cannot hand over", [](ExcelCom& b) { return b.Show(); }, {L"Visible"},
       {"put Visible true", "put WindowState i4 -4143"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded r;
    // The opening's result is not of interest here, so it goes into a temporary bool that lives
    // until the end of this statement; the log comparison covers the opening instead.
    EXPECT_EQ(r.Sent([](ExcelCom& b) { return b.Open(); }, *std::make_unique<bool>()),
              (Log{"get Workbooks", "call Add", "put WindowState i4 -4140"}));
    // Set only after the opening has been checked, so a case's failures cannot disturb it.
    r.model.fail = c.fail;
    bool result = !c.result;
    EXPECT_EQ(r.Sent(c.call, result), c.sent);
    EXPECT_EQ(result, c.result);
  }
  // Without workbooks the program is not open, and nothing is put.
  Recorded r;
  // With Workbooks failing, the log must end after that one get: no workbook is added and no
  // window state is put.
  r.model.fail = {L"Workbooks"};
  EXPECT_FALSE(r.book.Open());
  EXPECT_EQ(r.model.log, (Log{"get Workbooks"}));
}

// Fixture for the real workbook file: the book writes into a folder under the test's temporary
// directory, and the callback notes the path instead of starting a program. The callback captures
// the fixture, so a book must not outlive its test.
struct ExcelComTest : vexo::test::TempDirTest {
  // The workbook's file as the desktop's program would get it.
  ExcelCom Book() {
    return ExcelCom(temp / "Reports", [this](const fs::path& p) {
      shown.push_back(p);
      return true;
    });
  }
  std::vector<fs::path> shown;
};

TEST_F(ExcelComTest, CellNamesOfColumnsAndRows) {
  // Column letters count in 26s without a zero: 27 = 26 + 1 gives AA, 52 = 26 + 26 gives AZ, 53 =
  // 2 * 26 + 1 gives BA, and 702 = 26 * 26 + 26 gives ZZ, the last name of two letters.
  struct Row {
    int row, column;
    const wchar_t* name;
  } rows[] = {{5, 1, L"A5"},   {5, 26, L"Z5"},  {5, 27, L"AA5"},
              {7, 52, L"AZ7"}, {7, 53, L"BA7"}, {1, 702, L"ZZ1"}};
  for (const auto& r : rows) {
    // Packs both numbers into one trace value; row 7, column 53 shows as 7053.
    SCOPED_TRACE(r.row * 1000 + r.column);
    EXPECT_EQ(ExcelCom::CellName(r.row, r.column), r.name);
  }
}

TEST_F(ExcelComTest, TheWrittenSheetReadsBackWithItsWidthsValuesTimesAndFills) {
  ExcelCom book = Book();
  ASSERT_TRUE(book.Open());
  EXPECT_TRUE(book.SetColumnWidth(1, 3));
  EXPECT_TRUE(book.SetColumnWidth(5, 50));
  EXPECT_FALSE(book.SetColumnWidth(4, 300)) << "wider than the program allows";
  struct Typed {
    const char* cell;
    const wchar_t* entry;
    const char* type;  // "s" text, "" number, "b" Boolean
    const char* value;
    const char* format;
  };
  // What an entry becomes when its type is taken from its text. "0042" turns into the number 42,
  // 31.02.2026 is no real date and stays text, a formula is kept as text, and a leading apostrophe
  // forces text and is dropped. The empty values of C4 and C5 mean "compare later as a number".
  // Their formats differ because only C4 was entered with seconds.
  const Typed typed[] = {
      {"C1", L"42", "", "42", ""},
      {"C2", L"-1.5", "", "-1.5", ""},
      {"C3", L"0042", "", "42", ""},
      {"C4", L"09.03.2026 14:05:07", "", "", "dd.mm.yyyy hh:mm:ss"},
      {"C5", L"9.3.2026 14:05", "", "", "dd.mm.yyyy hh:mm"},
      {"C6", L"31.02.2026 10:00", "s", "31.02.2026 10:00", ""},
      {"C7", L"=SUM(A1:A2)", "s", "=SUM(A1:A2)", ""},
      {"C8", L"12 шт", "s", "12 шт", ""},
      {"C9", L"'15", "s", "15", ""},
  };
  for (const Typed& t : typed) {
    // Takes the row from the single digit after the letter, so the table can hold only rows 1 to 9
    // of column C; the column is fixed as 3 in the call.
    const int row = t.cell[1] - '0';
    EXPECT_TRUE(book.SetCellVariant(row, 3, t.entry)) << t.cell;
  }
  EXPECT_TRUE(book.SetCellText(1, 2, L"Дата"));
  // The same "0042" as in C3, but sent as text, so E4 must keep its zeros.
  EXPECT_TRUE(book.SetCellText(4, 5, L"0042"));
  EXPECT_TRUE(book.SetCell(2, 2, -7));
  EXPECT_TRUE(book.SetCell(3, 4, Variant::Boolean(true)));
  EXPECT_TRUE(book.SetCellVariant(3, 2, vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 7)));
  EXPECT_TRUE(book.SetCellText(3, 1, L"x"));
  EXPECT_TRUE(book.FillRange(3, 3)) << "a colour after the value";
  EXPECT_TRUE(book.FillRange(4, 5));
  EXPECT_TRUE(book.SetCellText(4, 1, L"y")) << "a value after the colour";
  // A5 gets a colour and never a value, so the cell has to be written for its fill alone.
  EXPECT_TRUE(book.FillRange(5, 6));
  EXPECT_FALSE(book.FillRange(6, 57)) << "the palette has 56 colours";
  EXPECT_FALSE(book.FillRange(0, 6)) << "a failing selection colours nothing";
  // Must come after the fills, since a fill selects its cell too; the last selection is the one
  // expected as the active cell of the file.
  EXPECT_TRUE(book.Exec(L"Range(\"C4\").Select"));
  // Nothing may be handed over while the sheet is being filled; only Show passes the file on, and
  // exactly once.
  EXPECT_TRUE(shown.empty());
  ASSERT_TRUE(book.Show());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], book.Path());
  EXPECT_EQ(book.Path().parent_path(), temp / "Reports");
  EXPECT_EQ(book.Path().extension(), ".xlsx");

  const auto read = configtest::ReadWorkbook(book.Path());
  ASSERT_TRUE(read);
  // The stored width carries the program's padding on top of the characters asked for.
  EXPECT_GT(read->widths.at(1), 3);
  EXPECT_LT(read->widths.at(1), 4);
  EXPECT_GT(read->widths.at(5), 50);
  EXPECT_LT(read->widths.at(5), 51);
  // The refused width of 300 must leave no trace in the file, not even a reduced one.
  EXPECT_FALSE(read->widths.count(4));
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.cell);
    const configtest::Cell& c = read->At(t.cell);
    EXPECT_EQ(c.type, t.type);
    // Times have no exact text to compare, since they are stored as fractions of a day; they are
    // checked below with a tolerance.
    if (*t.value) {
      EXPECT_EQ(c.value, t.value);
    }
    EXPECT_EQ(c.format, t.format);
  }
  // The tolerance of 1e-6 day is about 0.09 seconds, so a time that is off by one second would
  // fail.
  EXPECT_NEAR(std::stod(read->At("C4").value), vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 7).Value(), 1e-6);
  // C5 was entered without seconds and must read as 14:05:00.
  EXPECT_NEAR(std::stod(read->At("C5").value), vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 0).Value(), 1e-6);
  EXPECT_EQ(read->At("B1").type, "s");
  EXPECT_EQ(read->At("B1").value, "Дата");
  EXPECT_EQ(read->At("E4").value, "0042");
  EXPECT_EQ(read->At("B2").value, "-7");
  EXPECT_EQ(read->At("D3").type, "b");
  EXPECT_EQ(read->At("D3").value, "1");
  const configtest::Cell& time = read->At("B3");
  EXPECT_EQ(time.type, "") << "a number";
  EXPECT_NEAR(std::stod(time.value), vexo::OleDate::FromParts(2026, 3, 9, 14, 5, 7).Value(), 1e-6);
  EXPECT_EQ(time.format, "dd.mm.yyyy hh:mm:ss");
  EXPECT_EQ(read->At("A3").value, "x");
  // Colour indexes come back as alpha, red, green, blue: index 3 is pure red, 5 is blue and 6 is
  // yellow. A3 and A4 together show that neither order of value and colour loses the other.
  EXPECT_EQ(read->At("A3").fill, "FFFF0000");
  EXPECT_EQ(read->At("A4").value, "y");
  EXPECT_EQ(read->At("A4").fill, "FF0000FF");
  EXPECT_EQ(read->At("A5").fill, "FFFFFF00");
  // The refused colour 57 must not create the cell it was meant for.
  EXPECT_FALSE(read->Has("A6"));
  EXPECT_EQ(read->activeCell, "C4");
}

TEST_F(ExcelComTest, AWorkbookThatCannotBeMadeOrWrittenSaysSo) {
  {
    // The stream is a temporary, so the file is written and closed by the end of this statement
    // and already blocks the folder's name when Open runs.
    std::ofstream(temp / "Reports") << "a file where the folder would be";
    ExcelCom book = Book();
    EXPECT_FALSE(book.Open());
    EXPECT_FALSE(book.SetCellText(1, 1, L"x")) << "nothing to write into";
    EXPECT_FALSE(book.Show());
    EXPECT_TRUE(shown.empty());
    // Clears the way for the second part, where the same folder has to be created.
    fs::remove(temp / "Reports");
  }
  ExcelCom book = Book();
  ASSERT_TRUE(book.Open());
  EXPECT_TRUE(book.SetCellText(1, 1, L"x"));
  fs::remove_all(temp / "Reports");  // the folder goes while the report is made
  // The save fails because its folder is gone, so Show returns false and the callback is not run
  // with a path to a file that does not exist. Close reports the failure as well.
  EXPECT_FALSE(book.Show());
  EXPECT_TRUE(shown.empty()) << "nothing to open";
  EXPECT_FALSE(book.Close());
}

}  // namespace
