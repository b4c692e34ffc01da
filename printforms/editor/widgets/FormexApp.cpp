/*
 * Runs one document from start to exit. InitInstance parses the switches, runs the generator in
 * generation mode, creates the frame, then opens the output, a named file or an empty document.
 * View() is null until the frame exists, and the document commands need it. OpenDocument and
 * SaveDocument carry the text between file bytes and the view through StyledDoc, taking RTF or
 * coded text by the file name. m_layout is shared by reading, printing and saving;
 * m_settings.generation decides the title and whether the header and footer generators run.
 */
#include "printforms/editor/widgets/FormexApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <cstdio>

#include "platform/files/AtomicFile.h"
#include "platform/profile/Profile.h"
#include "platform/text/Text.h"
#include "printforms/text/CodedText.h"
#include "printforms/text/RtfText.h"
#include "printforms/generator/GenerateForm.h"
#include "printforms/editor/widgets/FormexView.h"
#include "printforms/editor/widgets/MainFrame.h"
#include "printforms/text/widgets/QtStyled.h"

namespace {

constexpr std::wstring_view kRecentKey = L"VEXO\\Formex\\Recent File List";
constexpr std::size_t kRecentMax = 4;

}  // namespace

void QtFormexUi::Message(const std::wstring& text) {
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
    std::fprintf(stderr, "Formex: %s\n", vexo::ToUtf8(text).c_str());
    std::fflush(stderr);
    return;
  }
  // Before the frame is shown there may be no active window; the box then has no parent and stands
  // alone.
  QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Formex"), QString::fromStdWString(text));
}

// The ui is held by reference and must outlive this object; the real start is in InitInstance.
FormexApp::FormexApp(std::vector<std::wstring> args, std::filesystem::path programDir, FormexUi& ui)
    : m_args(std::move(args)), m_programDir(std::move(programDir)), m_ui(ui) {}

// Defined here because unique_ptr needs the complete MainFrame to delete it, and the header has
// only a forward declaration.
FormexApp::~FormexApp() = default;

FormexView* FormexApp::View() { return m_frame ? m_frame->View() : nullptr; }

bool FormexApp::InitInstance() {
  // An older library gives a message and the start goes on.
  if (LoadLanguageLibrary(m_programDir) == LangLibLoad::kOlder) m_ui.Message(L"Version of Pelmora.dll is bad");
  const vexo::ProfileStore profile = vexo::ProfileStore::Open(vexo::Hive::User);
  for (std::size_t i = 1; i <= kRecentMax; ++i)
    if (auto name = profile.GetText(kRecentKey, L"File" + std::to_wstring(i)); name && !name->empty())
      m_recent.push_back(*name);
  m_settings = ParseFormexSwitches(m_args);
  m_layout.landscape = m_settings.landscape;
  // Taken now: a new or another document later ends generation mode, but the console's files
  // are still this program's to delete.
  if (m_settings.deleteAtExit) m_generated = GeneratedFiles(m_settings);
  if (m_settings.generation) {
    const auto run = RunGenerator(m_settings, m_programDir, m_settings.output, m_settings.form);
    if (run.result == GeneratorRun::Result::kMissing) {
      m_ui.Message(*GeneratorMessage(run));
      return false;
    }
    // A generator that could not start leaves whatever the output holds to be shown.
    if (run.result == GeneratorRun::Result::kFailed) m_ui.Message(*GeneratorMessage(run));
  }
  // The frame does not exist yet, so this call sets the paper in m_layout without touching a view.
  SetupPrinter();
  m_frame = std::make_unique<MainFrame>(*this);
  View()->setReadOnly(m_settings.readOnly);
  View()->SetObjectFinder(FolderObjectFinder(m_settings, m_programDir, m_programDir));
  if (m_settings.generation && !m_settings.output.empty()) {
    if (!OpenDocument(vexo::ToUtf8(m_settings.output))) return false;
  } else if (!m_settings.fileToOpen.empty()) {
    if (!OpenDocument(vexo::ToUtf8(m_settings.fileToOpen))) return false;
  } else {
    // OnFileNew clears the generation flag, so the flag is kept across the call.
    const bool generation = m_settings.generation;
    OnFileNew();
    m_settings.generation = generation;
  }
  // Set before show(), because changing a window flag hides a window already on display.
  if (m_settings.topmost) m_frame->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  m_frame->show();
  return true;
}

void FormexApp::ExitInstance() {
  for (const auto& file : m_generated) {
    // With an error code, a file that is already gone does not throw and the rest are still
    // removed.
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
}

void FormexApp::SetupPrinter() {
  // The paper follows the orientation; the margins stay.
  m_layout.SetA4();
  if (m_frame) View()->ApplyPageLayout(m_layout);
}

// The leading :: reaches the free function; without it the member of the same name would be found.
std::wstring FormexApp::TopFileName() const { return ::TopFileName(m_settings, m_file.wstring()); }
std::wstring FormexApp::BottomFileName() const { return ::BottomFileName(m_settings, m_file.wstring()); }

std::wstring FormexApp::Title() const {
  if (m_settings.generation) return m_settings.form;
  if (m_file.empty()) return L"Безымянный";
  return m_file.filename().wstring();
}

// The generation flag and file name are cleared before DocumentChanged, which builds the title
// from them. m_layout keeps the previous document's values.
void FormexApp::OnFileNew() {
  m_settings.generation = false;
  m_file.clear();
  m_kind = 0;
  FillDocument(*View()->document(), StyledDoc{});
  View()->SetDefaultFont();
  m_frame->DocumentChanged();
}

bool FormexApp::OpenDocument(const std::filesystem::path& file) {
  // Reading comes first, so a failure returns with the text, file name and layout still those of
  // the previous document.
  const auto bytes = vexo::ReadWholeFile(file);
  if (!bytes) {
    m_ui.Message(LoadText(10138) + file.wstring());
    return false;
  }
  FormexView* view = View();
  view->SetDefaultFont();
  const ObjectFinder find = FolderObjectFinder(m_settings, m_programDir, file.parent_path());
  view->SetObjectFinder(find);
  if (IsRichTextFile(file)) {
    FillDocument(*view->document(), ReadRtf(*bytes, find));
  } else {
    const auto lines = DecodeTextFile(*bytes, m_settings.ansi);
    // Kept for SaveDocument, which writes coded text back in the encoding it was read in.
    m_settings.utf16 = lines.utf16;
    const auto coded = ReadCodedText(lines.lines, m_layout, find);
    if (coded.layoutGiven) m_layout = coded.layout;
    FillDocument(*view->document(), coded.doc);
  }
  // Must follow the reading, since coded text may bring its own layout and with it another
  // orientation.
  SetupPrinter();
  m_file = file;
  const auto kinds = DocKinds();
  // An extension that matches no kind leaves 0, the first kind; the comparison ignores the case of
  // ASCII letters.
  m_kind = 0;
  for (std::size_t k = 0; k < kinds.size(); ++k)
    if (vexo::ToUpperAscii(file.extension().wstring()) == vexo::ToUpperAscii(kinds[k].extension)) m_kind = int(k);
  QTextCursor start(view->document());
  view->setTextCursor(start);
  Remember(file);
  m_frame->DocumentChanged();
  // Runs last because the heights that decide it may come from the document just read. A failure
  // here is reported but the document stays open.
  if (m_settings.generation) {
    if (m_layout.header > 0) RunSideGenerator(TopFileName(), TopFormName(m_settings));
    if (m_layout.footer > 0) RunSideGenerator(BottomFileName(), BottomFormName(m_settings));
  }
  return true;
}

void FormexApp::RunSideGenerator(const std::wstring& output, const std::wstring& form) {
  const auto run = RunGenerator(m_settings, m_programDir, output, form);
  if (const auto message = GeneratorMessage(run)) m_ui.Message(*message);
}

bool FormexApp::SaveDocument(const std::filesystem::path& file) {
  const StyledDoc doc = ReadDocument(*View()->document());
  const std::string bytes = IsRichTextFile(file)
                                ? WriteRtf(doc)
                                : EncodeTextFile(WriteCodedText(doc, m_layout), m_settings.utf16, m_settings.ansi);
  // On failure the document stays marked as modified, so SaveModified gives false and a close or a
  // new file is held back.
  if (!vexo::WriteFileAtomically(file, bytes)) {
    m_ui.Message(LoadText(10138) + file.wstring());
    return false;
  }
  View()->document()->setModified(false);
  m_file = file;
  Remember(file);
  // Needed although setModified(false) may already have refreshed the frame: that happened before
  // m_file and the recent list changed.
  m_frame->DocumentChanged();
  return true;
}

PrintJob FormexApp::MakePrintJob(bool selectionOnly, bool guides) {
  PrintJob job;
  job.layout = m_layout;
  job.guides = guides;
  const QTextCursor cursor = View()->textCursor();
  // A request for the selection with nothing selected falls back to the whole text. The selection
  // goes through a temporary document because ReadDocument takes a whole one.
  if (selectionOnly && cursor.hasSelection()) {
    QTextDocument part;
    QTextCursor(&part).insertFragment(cursor.selection());
    job.body = ReadDocument(part);
  } else {
    job.body = ReadDocument(*View()->document());
  }
  const auto report = [this](const std::wstring& text) { m_ui.Message(text); };
  if (m_layout.header > 0) job.header = ReadSideFile(vexo::ToUtf8(TopFileName()), m_settings.ansi, report);
  if (m_layout.footer > 0) job.footer = ReadSideFile(vexo::ToUtf8(BottomFileName()), m_settings.ansi, report);
  return job;
}

void FormexApp::SetPageLayout(const PageLayout& layout) {
  // Does not go through SetupPrinter, which would put A4 back over the chosen paper.
  m_layout = layout;
  View()->ApplyPageLayout(m_layout);
}

void FormexApp::Remember(const std::filesystem::path& file) {
  // Made absolute so that the entry still opens from another working directory.
  const std::wstring name = std::filesystem::absolute(file).wstring();
  // Erasing first moves a known file to the front instead of listing it twice: a, b, c, d becomes
  // c, a, b, d when c is opened, and e, a, b, c when e is.
  std::erase(m_recent, name);
  m_recent.insert(m_recent.begin(), name);
  if (m_recent.size() > kRecentMax) m_recent.resize(kRecentMax);
  vexo::ProfileStore profile = vexo::ProfileStore::Open(vexo::Hive::User);
  for (std::size_t i = 0; i < m_recent.size(); ++i)
    profile.SetText(kRecentKey, L"File" + std::to_wstring(i + 1), m_recent[i]);
}

void InstallFontSubstitutes() {
  // A substitute serves where the named face is not installed; the QFont keeps the name that was
  // asked for.
  QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
  QApplication::setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
}
