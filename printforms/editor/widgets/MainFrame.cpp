/*
 * Builds the main window and turns its commands into calls on the view and the application. The
 * constructor registers actions by number in m_commands, and the toolbar and RefreshPanes later
 * look them up there, so they must be added first. Commands that replace the text first ask
 * SaveModified and stop when it gives false. Changes flow back through DocumentChanged, which
 * renews the title, recent files and panes, and through cursor and format signals, which renew the
 * panes alone.
 */
#include "printforms/editor/widgets/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <cmath>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextList>
#include <QToolBar>

#include "platform/resources/Resources.h"
#include "platform/text/Text.h"
#include "platform/version/Version.h"
#include "printforms/editor/FormexRun.h"
#include "printforms/editor/widgets/FormexApp.h"
#include "printforms/editor/widgets/FormexView.h"

namespace {

QString Text(int id) { return QString::fromStdWString(LoadText(id)); }

// A command's prompt and tooltip, when the string table has them.
QString LoadResStringOrEmpty(int id) {
  const auto text = vexo::LoadResString(static_cast<std::uint32_t>(id));
  return text ? QString::fromStdWString(*text) : QString();
}

// The file dialog's filters of the five kinds, the first page form first.
QString KindFilters() {
  QStringList filters;
  for (const auto& kind : DocKinds()) {
    QString label = QString::fromStdWString(kind.filter);
    // The dialog takes its patterns from the brackets. A label that already has them stays as it
    // is; otherwise an extension such as ".abc" adds " (*.abc)".
    if (!label.contains(QLatin1Char('('))) label += QStringLiteral(" (*") + QString::fromStdWString(kind.extension) + ")";
    filters << label;
  }
  // Comes last so that a kind's index in DocKinds() is also its filter's index, which OnFileSaveAs
  // relies on.
  filters << QStringLiteral("Все файлы (*)");
  return filters.join(QStringLiteral(";;"));
}

bool Unattended() { return QGuiApplication::platformName() == QStringLiteral("offscreen"); }

}  // namespace

MainFrame::MainFrame(FormexApp& app) : m_app(app), m_view(new FormexView(this)) {
  setCentralWidget(m_view);
  setAcceptDrops(true);
  // The view refuses drops so that a dropped file reaches the frame's dropEvent and is opened, not
  // inserted into the text.
  m_view->setAcceptDrops(false);
  resize(900, 700);

  QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
  Add(file, 10155, QStringLiteral("Созд&ать...\tCtrl+N"), [this] { OnFileNew(); });
  Add(file, 57601, QStringLiteral("&Открыть...\tCtrl+O"), [this] { OnFileOpen(); });
  Add(file, 57603, QStringLiteral("&Сохранить\tCtrl+S"), [this] { OnFileSave(); });
  Add(file, 57604, QStringLiteral("Сохранить &как..."), [this] { OnFileSaveAs(); });
  file->addSeparator();
  Add(file, 10156, QStringLiteral("&Печатать...\tCtrl+P"), [this] { OnPrint(); });
  Add(file, 57609, QStringLiteral("Пред&варительный просмотр..."), [this] { OnPrintPreview(); });
  Add(file, 10139, QStringLiteral("&Макет страницы..."), [this] { OnPageLayout(); });
  file->addSeparator();
  m_recent = file->addMenu(QStringLiteral("Открываемые файлы"));
  file->addSeparator();
  Add(file, 57665, QStringLiteral("В&ыход"), [this] { close(); });

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Правка"));
  Add(edit, 57643, QStringLiteral("&Отменить\tCtrl+Z"), [this] { m_view->undo(); });
  edit->addSeparator();
  Add(edit, 57635, QStringLiteral("&Вырезать\tCtrl+X"), [this] { m_view->cut(); });
  Add(edit, 57634, QStringLiteral("&Копировать\tCtrl+C"), [this] { m_view->copy(); });
  Add(edit, 57637, QStringLiteral("Вст&авить\tCtrl+V"), [this] { m_view->paste(); });
  Add(edit, 57642, QStringLiteral("В&ыделить все"), [this] { m_view->selectAll(); });
  edit->addSeparator();
  Add(edit, 57636, QStringLiteral("Найти...\tCtrl+F"), [this] { OnFind(false); });
  Add(edit, 57640, QStringLiteral("Найти далее\tF3"), [this] { OnFind(true); });
  Add(edit, 57641, QStringLiteral("Заменить\tCtrl+H"), [this] { OnReplace(); });
  edit->addSeparator();
  Add(edit, 57696, QStringLiteral("&Шрифт"), [this] { OnFont(); });
  Add(edit, 10150, QStringLiteral("&Абзац"), [this] { m_view->OnParagraph(); });
  Add(edit, 10151, QStringLiteral("Вставить &объект..."), [this] { m_view->OnInsertFromFile(); });

  QMenu* view = menuBar()->addMenu(QStringLiteral("&Вид"));
  QToolBar* tools = addToolBar(QStringLiteral("Панель инструментов"));
  tools->setIconSize(QSize(16, 15));
  QAction* toolbar = tools->toggleViewAction();
  toolbar->setText(QStringLiteral("Панель &инструментов"));
  view->addAction(toolbar);
  // The toolbar makes this action itself, so it is entered in the table by hand and does not pass
  // through Add.
  m_commands[59392] = toolbar;
  QAction* status = Add(view, 59393, QStringLiteral("&Строка состояния"), {});
  status->setCheckable(true);
  status->setChecked(true);
  // Tied to toggled, with no handler in Add, so a change of the check mark from code also shows or
  // hides the bar.
  connect(status, &QAction::toggled, statusBar(), &QWidget::setVisible);

  QMenu* help = menuBar()->addMenu(QStringLiteral("П&омощь"));
  Add(help, 57664, QStringLiteral("&О программе..."), [this] { OnAbout(); });

  // The toolbar's own commands, without a menu entry.
  // A read-only view takes no formats either: the edit itself would apply them.
  const auto merge = [this](auto set) {
    if (m_view->isReadOnly()) return;
    QTextCharFormat f;
    set(f);
    m_view->mergeCurrentCharFormat(f);
  };
  Add(nullptr, 10142, QStringLiteral("Ж"), [this, merge] {
    // Qt flips a checkable action before it emits triggered, so isChecked() is already the state
    // the user wants.
    merge([this](QTextCharFormat& f) { f.setFontWeight(Command(10142)->isChecked() ? QFont::Bold : QFont::Normal); });
  });
  Add(nullptr, 10145, QStringLiteral("К"), [this, merge] {
    merge([this](QTextCharFormat& f) { f.setFontItalic(Command(10145)->isChecked()); });
  });
  Add(nullptr, 10143, QStringLiteral("Ч"), [this, merge] {
    merge([this](QTextCharFormat& f) { f.setFontUnderline(Command(10143)->isChecked()); });
  });
  Add(nullptr, 10144, QStringLiteral("Цвет"), [this] { m_view->OnColor(); });
  const auto align = [this](Qt::Alignment a) {
    if (!m_view->isReadOnly()) m_view->setAlignment(a);
  };
  Add(nullptr, 10146, QStringLiteral("Влево"), [align] { align(Qt::AlignLeft); });
  Add(nullptr, 10147, QStringLiteral("По центру"), [align] { align(Qt::AlignHCenter); });
  Add(nullptr, 10148, QStringLiteral("Вправо"), [align] { align(Qt::AlignRight); });
  Add(nullptr, 10149, QStringLiteral("•"), [this] {
    if (m_view->isReadOnly()) return;
    QTextCursor c = m_view->textCursor();
    // A second use on a list item takes the block of the cursor out of its list; elsewhere a new
    // bulleted list begins.
    if (QTextList* list = c.currentList()) {
      list->remove(c.block());
      QTextBlockFormat f = c.blockFormat();
      // The block that leaves keeps the indent the list gave it, so it is put back to the margin.
      f.setIndent(0);
      c.setBlockFormat(f);
    } else {
      c.createList(QTextListFormat::ListDisc);
    }
  });
  // RefreshPanes shows the state at the cursor with setChecked, which has no effect on an action
  // that is not checkable.
  for (int id : {10142, 10145, 10143, 10146, 10147, 10148, 10149}) Command(id)->setCheckable(true);

  QStyle* style = QApplication::style();
  Command(57601)->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
  Command(57604)->setIcon(style->standardIcon(QStyle::SP_DialogSaveButton));
  Command(57664)->setIcon(style->standardIcon(QStyle::SP_MessageBoxInformation));
  // Each number must have been added above, since Command gives null for an unknown one and the
  // result is used directly.
  const std::vector<std::vector<int>> groups = {
      {57601, 57604}, {10139, 57609, 10156}, {57642, 57696, 10142, 10145, 10143, 10144},
      {10150, 10146, 10147, 10148, 10149}, {57664}};
  for (const auto& group : groups) {
    // Comparing addresses finds the first group, so the bar does not begin with a separator.
    if (&group != &groups.front()) tools->addSeparator();
    for (int id : group) tools->addAction(Command(id));
  }

  m_mode = new QLabel(this);
  m_position = new QLabel(QStringLiteral("0000:0000"), this);
  m_lines = new QLabel(QStringLiteral("00000"), this);
  statusBar()->addPermanentWidget(m_mode);
  statusBar()->addPermanentWidget(m_position);
  statusBar()->addPermanentWidget(m_lines);
  connect(m_view, &QTextEdit::cursorPositionChanged, this, &MainFrame::RefreshPanes);
  connect(m_view, &QTextEdit::currentCharFormatChanged, this, &MainFrame::RefreshPanes);
  connect(m_view, &FormexView::InsertModeChanged, this, &MainFrame::RefreshPanes);
  // Keeps the asterisk in the title in step with edits, undo and saving.
  connect(m_view->document(), &QTextDocument::modificationChanged, this, [this] { DocumentChanged(); });
  // The application does not hold this frame until the constructor returns, so m_app.View() is
  // still null here. FillRecent needs just the list that InitInstance loaded earlier, and
  // RefreshPanes needs the labels and commands made above.
  FillRecent();
  RefreshPanes();
}

// Splits a menu text at its tab: "&Сохранить\tCtrl+S" gives the label "&Сохранить" and the
// shortcut Ctrl+S. Without a tab there is no shortcut. A null menu makes a command for the toolbar
// alone, and an empty handler leaves the connection to the caller.
QAction* MainFrame::Add(QMenu* menu, int id, const QString& text, std::function<void()> handler) {
  const QString label = text.section(QLatin1Char('\t'), 0, 0);
  const QString keys = text.section(QLatin1Char('\t'), 1);
  auto* action = new QAction(label, this);
  if (!keys.isEmpty()) action->setShortcut(QKeySequence(keys));
  if (const auto prompt = LoadResStringOrEmpty(id); !prompt.isEmpty()) {
    // The resource text holds the status bar line before the line break and the tooltip after it.
    action->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
    action->setToolTip(prompt.section(QLatin1Char('\n'), 1));
  }
  // Handlers hang on triggered, which setChecked does not emit, so RefreshPanes can set the check
  // marks without applying a format to the text.
  if (handler) connect(action, &QAction::triggered, this, std::move(handler));
  if (menu) menu->addAction(action);
  // Also added to the window, so the shortcut works whether or not the action has a menu.
  addAction(action);
  m_commands[id] = action;
  return action;
}

QAction* MainFrame::Command(int id) const {
  const auto it = m_commands.find(id);
  return it == m_commands.end() ? nullptr : it->second;
}

void MainFrame::DocumentChanged() {
  // An edited document form.txt shows as "form.txt* - Formex".
  setWindowTitle(QString::fromStdWString(m_app.Title()) + (m_view->document()->isModified() ? "*" : "") +
                 QStringLiteral(" - Formex"));
  FillRecent();
  RefreshPanes();
}

// Rebuilt from scratch on each change. The number after the ampersand is the access key, so the
// newest file opens with 1.
void MainFrame::FillRecent() {
  m_recent->clear();
  const auto files = m_app.RecentFiles();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const QString name = QString::fromStdWString(files[i]);
    m_recent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name), this, [this, name] {
      // The question comes before the flag is cleared: its text uses Title(), which depends on the
      // flag, and a cancel must leave the mode as it was.
      if (!SaveModified()) return;
      // Without this OpenDocument would run the header and footer generators for a file the user
      // picked, and the title would show the form's name.
      m_app.Settings().generation = false;
      m_app.OpenDocument(name.toStdString());
    });
  }
  m_recent->setEnabled(!files.empty());
}

void MainFrame::RefreshPanes() {
  if (m_view->Printing()) return;
  const QTextCursor c = m_view->textCursor();
  m_mode->setText(Text(m_view->InsertMode() ? 10135 : 10136));
  // Qt counts blocks and positions from 0, so the start of the text shows as 1:1. The line pane
  // counts blocks, not wrapped lines.
  m_position->setText(QStringLiteral("%1:%2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
  m_lines->setText(QString::number(m_view->document()->blockCount()));
  const QTextCharFormat f = m_view->currentCharFormat();
  // Faces heavier than bold also press the button.
  Command(10142)->setChecked(f.fontWeight() >= QFont::Bold);
  Command(10145)->setChecked(f.fontItalic());
  Command(10143)->setChecked(f.fontUnderline());
  const auto align = m_view->alignment() & Qt::AlignHorizontal_Mask;
  // Left is whatever is neither right nor centred, so justified text shows as left.
  Command(10146)->setChecked(!(align & (Qt::AlignRight | Qt::AlignHCenter)));
  Command(10147)->setChecked(align & Qt::AlignHCenter);
  Command(10148)->setChecked(align & Qt::AlignRight);
  Command(10149)->setChecked(c.currentList() != nullptr);
}

// True means the caller may discard the text: nothing was changed, the user chose No, or the
// saving succeeded. A read-only view and an offscreen run give true without a question, as a box
// there would wait forever.
bool MainFrame::SaveModified() {
  if (!m_view->document()->isModified() || m_view->isReadOnly() || Unattended()) return true;
  const auto answer = QMessageBox::question(
      this, QStringLiteral("Formex"),
      QStringLiteral("Сохранить изменения в %1?").arg(QString::fromStdWString(m_app.Title())),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  // Yes passes on the result of saving, so a cancelled file dialog or a failed write also stops
  // the caller.
  return answer == QMessageBox::No || OnFileSave();
}

void MainFrame::OnFileNew() {
  if (!SaveModified()) return;
  m_app.OnFileNew();
}

void MainFrame::OnFileOpen() {
  if (!SaveModified()) return;
  m_view->SetDefaultFont();
  const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), KindFilters());
  if (file.isEmpty()) return;
  m_app.Settings().generation = false;
  m_app.OpenDocument(file.toStdString());
}

bool MainFrame::OnFileSave() {
  // A new document has no name yet, so the first save asks for one.
  if (m_app.DocumentFile().empty()) return OnFileSaveAs();
  return m_app.SaveDocument(m_app.DocumentFile());
}

bool MainFrame::OnFileSaveAs() {
  const auto kinds = DocKinds();
  const auto& kind = kinds[static_cast<std::size_t>(m_app.DocumentKind())];
  QString selected = KindFilters().split(QStringLiteral(";;")).value(m_app.DocumentKind());
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(KindFilters());
  dialog.selectNameFilter(selected);
  // The suffix is wanted without its dot, so ".abc" becomes "abc". It is added to a name typed
  // without an extension, and SaveDocument picks the format by the name.
  dialog.setDefaultSuffix(QString::fromStdWString(kind.extension).mid(1));
  if (!m_app.DocumentFile().empty()) dialog.selectFile(QString::fromStdString(m_app.DocumentFile().string()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  return m_app.SaveDocument(dialog.selectedFiles().front().toStdString());
}

void MainFrame::OnFind(bool again) {
  // Find next asks for the text too while nothing has been searched for. The last text is kept and
  // offered again here and in the replace dialog.
  if (!again || m_findText.isEmpty()) {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Найти"), QStringLiteral("Образец:"),
                                               QLineEdit::Normal, m_findText, &ok);
    if (!ok || text.isEmpty()) return;
    m_findText = text;
  }
  // The search runs from the cursor to the end and does not wrap; a beep tells that nothing was
  // found.
  if (!m_view->find(m_findText)) QApplication::beep();
}

void MainFrame::OnReplace() {
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Заменить"));
  auto* form = new QFormLayout(&dialog);
  auto* what = new QLineEdit(m_findText, &dialog);
  auto* with = new QLineEdit(&dialog);
  form->addRow(QStringLiteral("Образец:"), what);
  form->addRow(QStringLiteral("Заменить на:"), with);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* one = buttons->addButton(QStringLiteral("Заменить"), QDialogButtonBox::ActionRole);
  QPushButton* all = buttons->addButton(QStringLiteral("Заменить все"), QDialogButtonBox::ActionRole);
  buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
  form->addRow(buttons);
  // Replaces the selection if it is exactly the pattern, otherwise the next match after the
  // cursor. False means nothing was replaced, which ends the loop of replace all; an empty pattern
  // or a read-only view gives it at once.
  const auto replaceNext = [this, what, with] {
    m_findText = what->text();
    if (m_findText.isEmpty() || m_view->isReadOnly()) return false;
    if (m_view->textCursor().selectedText() != m_findText && !m_view->find(m_findText)) return false;
    // The cursor ends up behind the new text, so the next search does not look into it: replacing
    // "a" with "aa" in "aba" takes two rounds and gives "aabaa".
    m_view->textCursor().insertText(with->text());
    return true;
  };
  connect(one, &QPushButton::clicked, &dialog, [replaceNext] { replaceNext(); });
  connect(all, &QPushButton::clicked, &dialog, [this, replaceNext] {
    // Moving the cursor also drops the selection, so the first round searches from the top.
    m_view->moveCursor(QTextCursor::Start);
    while (replaceNext()) {
    }
  });
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.exec();
}

void MainFrame::OnFont() {
  if (m_view->isReadOnly()) return;
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, m_view->currentCharFormat().font(), this);
  if (!ok) return;
  QTextCharFormat f;
  // Takes over just the properties set in the chosen font; merging then leaves others, such as the
  // colour, alone.
  f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
  m_view->mergeCurrentCharFormat(f);
}

void MainFrame::OnPrint() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  // With text selected, the selection may be printed alone.
  dialog.setOption(QAbstractPrintDialog::PrintSelection, m_view->textCursor().hasSelection());
  if (dialog.exec() != QDialog::Accepted) return;
  // Holds back RefreshPanes until the sheets are done. The selection is read from the view after
  // the dialog, once the print range is known.
  m_view->SetPrinting(true);
  PrintSheets(printer, m_app.MakePrintJob(printer.printRange() == QPrinter::Selection, false));
  m_view->SetPrinting(false);
}

void MainFrame::OnPrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  // Made once, before the dialog, because the preview may ask for painting many times and the side
  // files need reading just once. The handler may hold it by reference since exec() returns before
  // it goes out of scope.
  const PrintJob job = m_app.MakePrintJob(false, true);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this, &job](QPrinter* p) {
    m_view->SetPrinting(true);
    PrintSheets(*p, job);
    m_view->SetPrinting(false);
  });
  preview.exec();
}

void MainFrame::OnPageLayout() {
  const PageLayout& l = m_app.Layout();
  QPrinter printer;
  // The layout counts in hundredths of a millimetre and Qt here in millimetres, so a margin of
  // 2000 goes in as 20.0 and comes back as 2000.
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                    l.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF(l.left / 100.0, l.top / 100.0, l.right / 100.0, l.bottom / 100.0),
                                    QPageLayout::Millimeter));
  QPageSetupDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const QPageLayout chosen = printer.pageLayout();
  const QMarginsF m = chosen.margins(QPageLayout::Millimeter);
  // Starts from a copy so that values the dialog does not offer, such as the header and footer
  // heights, survive.
  PageLayout now = l;
  now.landscape = chosen.orientation() == QPageLayout::Landscape;
  // Rounded, not cut, so that a product a hair below 1270 still gives 1270.
  now.left = int(std::lround(m.left() * 100)), now.top = int(std::lround(m.top() * 100));
  now.right = int(std::lround(m.right() * 100)), now.bottom = int(std::lround(m.bottom() * 100));
  // The full rectangle is already turned to the orientation: A4 landscape gives a width of 29700
  // and a height of 21000.
  const QSizeF paper = chosen.fullRect(QPageLayout::Millimeter).size();
  now.paperWidth = int(std::lround(paper.width() * 100)), now.paperHeight = int(std::lround(paper.height() * 100));
  m_app.SetPageLayout(now);
}

void MainFrame::OnAbout() {
  const auto v = vexo::ProgramVersion();
  QMessageBox box(this);
  box.setWindowTitle(QStringLiteral("О программе Formex"));
  box.setIconPixmap(QApplication::windowIcon().pixmap(32, 32));
  box.setText(QStringLiteral("Formex\n%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.build).arg(v.revision));
  box.exec();
}

void MainFrame::closeEvent(QCloseEvent* event) {
  // The exit command calls close() and so comes through here as well; ignoring the event keeps the
  // window open.
  if (SaveModified())
    event->accept();
  else
    event->ignore();
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Anything with URLs is let in here; whether the first is a local file is checked at the drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* event) {
  const auto urls = event->mimeData()->urls();
  // The question about changes comes last, so it is not asked for a drop that would be refused
  // anyway. Of several files the first is opened.
  if (urls.isEmpty() || !urls.front().isLocalFile() || !SaveModified()) return;
  m_app.Settings().generation = false;
  m_app.OpenDocument(urls.front().toLocalFile().toStdString());
}
