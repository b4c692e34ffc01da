// The Formex application in this process over the installed Kolum and the console's "StatLift"
// form, and over a stand-in Kolum for the runs that go wrong.
#include "printforms/editor/widgets/FormexApp.h"

#include <QAction>
#include <QTextDocument>
#include <ctime>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/resources/LangLib.h"
#include "platform/testsupport/TempDir.h"
#include "platform/version/Version.h"
#include "platform/text/Text.h"
#include "printforms/text/CodedText.h"
#include "printforms/text/Paragraph.h"
#include "printforms/editor/widgets/FormexView.h"
#include "printforms/editor/widgets/MainFrame.h"
#include "printforms/text/widgets/QtStyled.h"

namespace {

const std::filesystem::path kCommon = std::filesystem::path(FORMEX_TREE) / "Common";

// Collects the messages instead of showing them, as UTF-8 so that they compare with plain string
// literals and print readably in a failed check.
struct RecordingUi : FormexUi {
  void Message(const std::wstring& text) override { messages.push_back(vexo::ToUtf8(text)); }
  std::vector<std::string> messages;
};

// Binary mode keeps line ends and code page bytes exactly as stored, which the byte comparisons of
// saved files rely on.
std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folders on the way are made first. The stream is a temporary, so the file is written out and
// closed before the next statement of a test runs.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Each test gets a VEXO_HOME and a data file of its own in the temporary folder, so settings and
// deleted files do not carry over to the next test.
struct Formex : vexo::test::TempDirTest {
  void SetUp() override {
    ::setenv("VEXO_HOME", (temp / "home").c_str(), 1);
    // A copy, because a run with -d deletes its data file at exit.
    std::filesystem::copy_file(std::string(VEXO_TEST_DATA) + "/statlift.tbl", temp / "LBT1.tmp");
  }
  std::wstring Path(const char* name) { return (temp / name).wstring(); }
  // Returns the application even when InitInstance fails and leaves the result in started, so a
  // test can also look at what a failed start left behind. The application keeps using ui, which
  // as a member of the fixture outlives the pointer held in the test body.
  std::unique_ptr<FormexApp> Start(std::vector<std::wstring> args) {
    auto app = std::make_unique<FormexApp>(std::move(args), temp / "program", ui);
    started = app->InitInstance();
    return app;
  }
  std::wstring Text(FormexApp& app) { return app.View()->document()->toPlainText().toStdWString(); }
  RecordingUi ui;
  bool started = false;
};

TEST_F(Formex, FormsTheReportWithKolumShowsItFormattedAndDeletesTheFilesAtExit) {
  // Kolum forms the "StatLift" form from the -i file into the -o file, which the view then shows;
  // -d makes both files this run's to delete.
  auto app = Start({L"-o" + Path("TBL1.tmp"), L"-i" + Path("LBT1.tmp"), L"-p" + kCommon.wstring(), L"-bStatLift",
                    L"-w", L"-d"});
  ASSERT_TRUE(started);
  EXPECT_TRUE(ui.messages.empty());
  const std::wstring text = Text(*app);
  // No opening braces may be left: the codes must have turned into formats and not into visible
  // text.
  EXPECT_EQ(text.find(L"{{"), std::wstring::npos);
  // rfind with position 0 matches only at the very beginning, so this is a "starts with" test; the
  // same form is used for the messages below.
  EXPECT_EQ(text.rfind(L"Статистика работы приводов лифтов\nПарк: Парк «Северный»", 0), 0u)
      << vexo::ToUtf8(text.substr(0, 80));
  // The title line is bold in 12 points, the next line back to 10 points without effects.
  const StyledDoc doc = ReadDocument(*app->View()->document());
  ASSERT_GE(doc.paras.size(), 2u);
  EXPECT_EQ(doc.paras[0].runs.front().format.effects, kBold);
  // Sizes are in twips, 20 to the point: 12 points are 240 and 10 points are 200.
  EXPECT_EQ(doc.paras[0].runs.front().format.sizeTwips, 240);
  EXPECT_EQ(doc.paras[1].runs.front().format.effects, 0u);
  EXPECT_EQ(doc.paras[1].runs.front().format.sizeTwips, 200);
  EXPECT_EQ(app->Title(), L"StatLift");
  app->Frame()->resize(1000, 560);
  EXPECT_TRUE(app->Frame()->grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/Formex-report.png")));
  // The files must last as long as the window does; only ExitInstance removes them.
  EXPECT_TRUE(std::filesystem::exists(temp / "TBL1.tmp"));
  app->ExitInstance();
  EXPECT_FALSE(std::filesystem::exists(temp / "TBL1.tmp"));
  EXPECT_FALSE(std::filesystem::exists(temp / "LBT1.tmp"));
}

TEST_F(Formex, AHeaderHeightRunsKolumForTheHeaderForm) {
  // The first line carries the page setup code. Its header height is above zero, and that is what
  // makes the run form F_top and F_bottom besides F.
  WriteBytes(temp / "forms" / "F.1", EncodeTextFile(L"{{*0;15;10;20;15;12;9}}Тело &1?\r\n", true, true));
  WriteBytes(temp / "forms" / "F_top.1", EncodeTextFile(L"Шапка\r\n", true, true));
  WriteBytes(temp / "forms" / "F_bottom.1", EncodeTextFile(L"Подвал\r\n", true, true));
  // Two folders parted by ";": Common holds the installed Kolum, forms holds the three forms
  // written above.
  auto app = Start({L"-o" + Path("out.tbl"), L"-i" + Path("LBT1.tmp"), L"-p" + kCommon.wstring() + L";" + Path("forms"),
                    L"-bF", L"-w"});
  ASSERT_TRUE(started);
  EXPECT_TRUE(ui.messages.empty());
  // The code gives millimetres and the layout keeps hundredths of them: header 12 becomes 1200 and
  // top 20 becomes 2000.
  EXPECT_EQ(app->Layout().header, 1200);
  EXPECT_EQ(app->Layout().top, 2000);
  // The side files are named after the output file with the suffix before the extension: out.tbl
  // gives out_top.tbl and out_bottom.tbl.
  EXPECT_EQ(DecodeTextFile(ReadBytes(temp / "out_top.tbl"), true).lines, std::vector<std::wstring>{L"Шапка"});
  EXPECT_EQ(DecodeTextFile(ReadBytes(temp / "out_bottom.tbl"), true).lines, std::vector<std::wstring>{L"Подвал"});
  app->ExitInstance();  // without -d the files stay
  EXPECT_TRUE(std::filesystem::exists(temp / "out_top.tbl"));
}

TEST_F(Formex, AGeneratorThatFailsIsReported) {
  struct Case {
    const char* name;
    std::string how;  // empty: no Kolum at all
    bool started;
    std::string message;
  };
  // The two failures differ in how far the start gets: without a generator there is no window at
  // all, while one that ran and failed still leaves a window with whatever the output file holds.
  const Case cases[] = {
      {"missing: no window", "", false, "Не найден генератор печатных форм KOLUM.EXE"},
      {"non-zero exit: the output is shown", "exit 1", true, "Ошибка при формировании печатной формы "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    // Removed on each turn, so no generator from another case can be found on the folder list.
    std::filesystem::remove_all(temp / "bin");
    if (!c.how.empty()) {
      std::filesystem::create_directories(temp / "bin");
      std::filesystem::copy_file(FORMEX_STUB_KOLUM, temp / "bin" / "Kolum");
      WriteBytes(temp / "bin" / "Kolum.how", c.how);
    }
    // An earlier report stands in the output file, so the failing run has something to show and
    // the text check below can tell that it was left as it was.
    WriteBytes(temp / "out.tbl", EncodeTextFile(L"прежний\r\n", true, true));
    auto app = Start({L"-o" + Path("out.tbl"), L"-i" + Path("LBT1.tmp"), L"-p" + Path("bin"), L"-bF"});
    EXPECT_EQ(started, c.started);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind(c.message, 0), 0u) << ui.messages[0];
    if (c.started) {
      // The message goes on with the command line that was run, so the full path of the generator
      // and its first switch must be in it.
      EXPECT_NE(ui.messages[0].find(vexo::ToUtf8(Path("bin")) + "/Kolum -o"), std::string::npos);
      EXPECT_EQ(Text(*app), L"прежний\n");
    } else {
      EXPECT_EQ(app->Frame(), nullptr);
    }
  }
}

TEST_F(Formex, OpensAFileWithoutKolumAndSavesItInItsCodePage) {
  // Codes stand only where a format changes, and the text is in the ANSI code page, so saving has
  // to give back exactly these bytes.
  const std::string page = vexo::ToAnsi(L"{{*0;15;10;10;15;0;0}}{{Courier New;10;;;;1}}Бланк {{;;1}}$1  ?{{;;0}}\r\n>IF 1\r\n");
  WriteBytes(temp / "form.1", page);
  auto app = Start({Path("form.1"), L"-w"});
  ASSERT_TRUE(started);
  // Without a -b form name the title is the file's name.
  EXPECT_EQ(app->Title(), L"form.1");
  // Kolum does not run here, so the field "$1" and the ">IF 1" line stay plain text; only the
  // codes in braces are gone.
  EXPECT_EQ(Text(*app), L"Бланк $1  ?\n>IF 1\n");
  ASSERT_TRUE(app->SaveDocument(temp / "copy.1"));
  EXPECT_EQ(ReadBytes(temp / "copy.1"), page);
  // The trip through RTF and back must lose neither text nor formats: the coded file saved at its
  // end is compared with the first one byte by byte.
  ASSERT_TRUE(app->SaveDocument(temp / "copy.rtf"));
  ASSERT_TRUE(app->OpenDocument(temp / "copy.rtf"));
  EXPECT_EQ(Text(*app), L"Бланк $1  ?\n>IF 1\n");
  ASSERT_TRUE(app->SaveDocument(temp / "again.1"));
  EXPECT_EQ(ReadBytes(temp / "again.1"), page);
  // "Создать" gives a first page form, whatever kind was open.
  app->OnFileNew();
  EXPECT_EQ(app->DocumentKind(), 0);
  EXPECT_EQ(Text(*app), L"");
}

TEST_F(Formex, FormatCommandsChangeNothingInAReadOnlyView) {
  WriteBytes(temp / "form.1", EncodeTextFile(L"Бланк\r\nстрока\r\n", true, true));
  // The editable turn is the control: the same commands must change the document there, or the
  // unchanged read-only one would prove nothing.
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "editable");
    std::vector<std::wstring> args = {Path("form.1")};
    if (readOnly) args.push_back(L"-r");
    auto app = Start(args);
    ASSERT_TRUE(started);
    const StyledDoc before = ReadDocument(*app->View()->document());
    // The commands get the whole text as their selection, so an effect on it cannot be missed for
    // want of selected text.
    app->View()->selectAll();
    for (int id : {10142, 10145, 10143, 10147, 10149}) app->Frame()->Command(id)->trigger();
    ParagraphValues indent;
    indent.left = 20;
    app->View()->ApplyParagraph(indent);
    // Equality is expected exactly when the view is read-only, so this one check covers both
    // turns.
    EXPECT_EQ(ReadDocument(*app->View()->document()) == before, readOnly);
  }
}

TEST_F(Formex, TakesALanguageLibraryAsNewAsItselfAndRefusesAnOlderOne) {
  const auto own = vexo::ProgramVersion();
  struct Case {
    const char* name;
    vexo::ModuleVersion version;
    std::vector<std::string> messages;
    std::wstring insertText;
  };
  // The older version differs only in the minor number and the newer one only in the major, so
  // both parts have to count in the comparison.
  vexo::ModuleVersion older = own, newer = own;
  older.minor = static_cast<std::uint16_t>(own.minor - 1);
  newer.major = static_cast<std::uint16_t>(own.major + 1);
  // A refused library gives one message and leaves the program's own Russian text in use; an
  // accepted one is silent and its "Insert" replaces that text.
  const Case cases[] = {
      {"older", older, {"Version of Pelmora.dll is bad"}, L"Вставка"},
      {"same", own, {}, L"Insert"},
      {"newer", newer, {}, L"Insert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    // Start passes this folder as the program's own. The library file there has no extension,
    // although the message calls it Pelmora.dll.
    WriteBytes(temp / "program" / "Pelmora", vexo::WriteLangLib(c.version, {{10135, L"Insert"}}));
    auto app = Start({});
    EXPECT_TRUE(started);
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_EQ(LoadText(10135), c.insertText);
    // The texts come from a module set for the whole process; it is taken out again so that the
    // next case and later tests start with the built-in ones.
    vexo::SetResourceModule(nullptr);
  }
}

}  // namespace
