/*
 * Keeps the report text editable on screen and turns it into printed sheets. The page layout lives
 * in the document: the page set-up command stores it there first and then has the view wrap its
 * text again from it. Direct printing, the print dialog and the preview meet in Print, which
 * builds a fresh PrintJob from the present text and layout and hands it to PrintSheets.
 */
#include "reports/app/widgets/TavrinView.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocumentFragment>
#include <QTextList>

#include "printforms/text/widgets/QtStyled.h"
#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {

// The document is held by reference, so it must outlive the view. The character format belongs to
// the edit's cursor, which setDocument replaces, so it is set after that call.
CTavrinView::CTavrinView(CTavrinDoc& doc, std::function<void(const std::wstring&)> box, QWidget* parent)
    : FormTextEdit(parent), m_doc(doc), m_box(std::move(box)) {
  setDocument(doc.Document());
  setCurrentCharFormat(ToQt(CharFormat{}));
  OnPageLayoutChanged();
}

void CTavrinView::Box(const std::wstring& text) {
  if (m_box)
    m_box(text);
  else
    QMessageBox::information(this, QStringLiteral("Tavrin"), QString::fromStdWString(text));
}

void CTavrinView::OnPageLayoutChanged() { ApplyPageLayout(m_doc.Layout()); }

std::optional<StyledDoc> CTavrinView::ReadReportFile(const std::filesystem::path& file) {
  auto doc = ReadSideFile(file, true);
  if (!doc) Box(ResText(kStrOpenFailed) + file.wstring());
  return doc;
}

PrintJob CTavrinView::MakePrintJob(bool selection, bool preview) {
  PrintJob job;
  job.layout = m_doc.Layout();
  job.guides = preview;
  const QTextCursor cursor = textCursor();
  if (selection && cursor.hasSelection()) {
    QTextDocument part;
    // Text without a font of its own takes its document's default font, so the temporary document
    // needs the same one or the selection would print differently from the whole text.
    part.setDefaultFont(document()->defaultFont());
    QTextCursor(&part).insertFragment(cursor.selection());
    job.body = ReadDocument(part);
  } else {
    job.body = ReadDocument(*document());
  }
  const std::filesystem::path base = m_doc.SideBase();
  // A header or footer of zero height is not read, so its file may be absent. If a wanted file
  // cannot be read, ReadReportFile shows its box and the job goes on without that part.
  if (job.layout.header > 0) job.header = ReadReportFile(TopFile(base));
  if (job.layout.footer > 0) job.footer = ReadReportFile(BottomFile(base));
  return job;
}

int CTavrinView::Print(QPrinter& printer, bool selection, bool preview) {
  return PrintSheets(printer, MakePrintJob(selection, preview));
}

void CTavrinView::OnFilePrint() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, textCursor().hasSelection());
  if (dialog.exec() != QDialog::Accepted) return;
  Print(printer, printer.printRange() == QPrinter::Selection);
}

void CTavrinView::OnFilePrintDirect() {
  QPrinter printer(QPrinter::HighResolution);
  Print(printer, false);
}

void CTavrinView::OnFilePrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  preview.setWindowTitle(QStringLiteral("Предварительный просмотр"));
  // paintRequested comes again whenever the preview needs its pages anew, and the job is then
  // rebuilt.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { Print(*p, false, true); });
  preview.exec();
}

void CTavrinView::OnPageSetup() {
  PageLayout l = m_doc.Layout();
  QPrinter printer;
  // The layout counts in hundredths of a millimetre. QPageSize gets the upright sheet and the
  // orientation turns it: a landscape 29700 by 21000 becomes 210 by 297 mm with Landscape.
  printer.setPageLayout(QPageLayout(
      QPageSize(QSizeF(std::min(l.PaperWidth(), l.PaperHeight()) / 100.0, std::max(l.PaperWidth(), l.PaperHeight()) / 100.0),
                QPageSize::Millimeter),
      l.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
      QMarginsF(l.left / 100.0, l.top / 100.0, l.right / 100.0, l.bottom / 100.0), QPageLayout::Millimeter));
  QPageSetupDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const QPageLayout chosen = printer.pageLayout();
  const QMarginsF m = chosen.margins(QPageLayout::Millimeter);
  const QSizeF paper = chosen.pageSize().size(QPageSize::Millimeter);
  l.landscape = chosen.orientation() == QPageLayout::Landscape;
  l.left = qRound(m.left() * 100), l.top = qRound(m.top() * 100);
  l.right = qRound(m.right() * 100), l.bottom = qRound(m.bottom() * 100);
  // The size read from QPageSize does not follow the orientation, so the sides are sorted and then
  // assigned by it: 210 by 297 mm with Landscape gives paperWidth 29700 and paperHeight 21000.
  const int shortSide = qRound(std::min(paper.width(), paper.height()) * 100);
  const int longSide = qRound(std::max(paper.width(), paper.height()) * 100);
  l.paperWidth = l.landscape ? longSide : shortSide;
  l.paperHeight = l.landscape ? shortSide : longSide;
  m_doc.SetLayout(l);
  OnPageLayoutChanged();
}

void CTavrinView::OnInsertObject() {
  if (isReadOnly()) return;
  const QString filter = QString::fromStdWString(ResText(kStrInsertFilter)).section(QLatin1Char('|'), 0, 0);
  const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), filter + QStringLiteral(" (*)"),
                                                    nullptr, QFileDialog::ReadOnly);
  if (file.isEmpty()) return;
  m_doc.SetObjectSource(std::filesystem::path(file.toStdString()));
  InsertObjectFile(m_doc.CreateClientItem().Source());
}

void CTavrinView::OnBold() {
  QTextCharFormat f;
  // A weight above Normal counts as bold, so a half-bold 600 goes back to 400. Only the weight is
  // merged; the rest of the format stays.
  f.setFontWeight(currentCharFormat().fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
  mergeCurrentCharFormat(f);
}

void CTavrinView::OnItalic() {
  QTextCharFormat f;
  f.setFontItalic(!currentCharFormat().fontItalic());
  mergeCurrentCharFormat(f);
}

void CTavrinView::OnUnderline() {
  QTextCharFormat f;
  f.setFontUnderline(!currentCharFormat().fontUnderline());
  mergeCurrentCharFormat(f);
}

void CTavrinView::OnAlign(Qt::Alignment align) { setAlignment(align); }

void CTavrinView::OnBullet() {
  QTextCursor c = textCursor();
  if (QTextList* list = c.currentList()) {
    for (const auto& block : SelectedBlocks()) list->remove(block);
    QTextBlockFormat plain = c.blockFormat();
    // QTextList::remove passes the list's indent on to the block, which would leave the former
    // bullets shifted to the right.
    plain.setIndent(0);
    c.setBlockFormat(plain);
  } else {
    c.createList(QTextListFormat::ListDisc);
  }
}

}  // namespace vexo::tavrin
