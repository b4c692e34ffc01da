#include "printforms/editor/widgets/FormexView.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>

#include "printforms/editor/FormexRun.h"
#include "printforms/editor/Units.h"
#include "printforms/editor/widgets/ParagraphDialog.h"
#include "printforms/editor/widgets/QtStyled.h"
#include <QTextBlock>
#include <QTextList>

FormexView::FormexView(QWidget* parent) : QTextEdit(parent) {
  setUndoRedoEnabled(true);
  setAcceptRichText(true);
  SetDefaultFont();
  ApplyPageLayout(m_layout);
}

void FormexView::SetDefaultFont() {
  const QTextCharFormat f = ToQt(CharFormat{});
  document()->setDefaultFont(f.font());
  setCurrentCharFormat(f);
}

void FormexView::ApplyCharFormat(const CharFormat& format) { mergeCurrentCharFormat(ToQt(format)); }

void FormexView::ApplyPageLayout(const PageLayout& layout) {
  m_layout = layout;
  const int width = HmmToTwips(layout.PaperWidth()) - HmmToTwips(layout.left) - HmmToTwips(layout.right);
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  setLineWrapColumnOrWidth(static_cast<int>(TwipsToPixels(std::max(width, 1440))));
}

void FormexView::InsertObjectFile(const std::filesystem::path& file) {
  StyledRun run;
  run.object = file.wstring();
  run.objectFile = file;
  run.format = FromQt(currentCharFormat());
  QTextCursor cursor = textCursor();
  cursor.insertImage(ObjectFormat(*document(), run));
  setTextCursor(cursor);
}

void FormexView::OnColor() {
  if (isReadOnly()) return;
  const QColor start = currentCharFormat().foreground().color();
  const QColor chosen = QColorDialog::getColor(start, this);
  if (!chosen.isValid()) return;
  QTextCharFormat f;
  f.setForeground(chosen);
  mergeCurrentCharFormat(f);
}

void FormexView::OnInsertFromFile() {
  if (isReadOnly()) return;
  const QString filter = QString::fromStdWString(LoadText(10137)).section(QLatin1Char('|'), 0, 0);
  const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), filter + QStringLiteral(" (*)"),
                                                    nullptr, QFileDialog::ReadOnly);
  if (!file.isEmpty()) InsertObjectFile(std::filesystem::path(file.toStdString()));
}

std::vector<QTextBlock> FormexView::SelectedBlocks() const {
  const QTextCursor c = textCursor();
  std::vector<QTextBlock> blocks;
  const QTextBlock last = document()->findBlock(c.selectionEnd());
  for (QTextBlock b = document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
    blocks.push_back(b);
    if (b == last) break;
  }
  return blocks;
}

void FormexView::OnParagraph() {
  if (isReadOnly()) return;
  std::vector<ParaFormat> formats;
  for (const auto& b : SelectedBlocks()) formats.push_back(FromQt(b.blockFormat(), b.textList() != nullptr));
  ParagraphDialog dialog(ShowParagraphs(formats), this);
  if (dialog.exec() != QDialog::Accepted) return;
  ApplyParagraph(dialog.Values());
}

void FormexView::ApplyParagraph(const ParagraphValues& values) {
  if (isReadOnly()) return;
  QTextCursor c = textCursor();
  c.beginEditBlock();
  QTextList* list = nullptr;
  for (const auto& block : SelectedBlocks()) {
    const ParaFormat now = AcceptParagraph(values, FromQt(block.blockFormat(), block.textList() != nullptr));
    QTextCursor at(block);
    if (!now.bullets && block.textList()) block.textList()->remove(block);
    at.setBlockFormat(ToQt(now));
    if (now.bullets && !block.textList()) {
      if (list)
        list->add(block);
      else
        list = at.createList(QTextListFormat::ListDisc);
    }
  }
  c.endEditBlock();
}

void FormexView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
    m_insertMode = !m_insertMode;
    setOverwriteMode(!m_insertMode);
    emit InsertModeChanged(m_insertMode);
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void FormexView::mouseDoubleClickEvent(QMouseEvent* event) {
  // An object is only shown here: there is no program to open it with.
  const QTextCursor at = cursorForPosition(event->position().toPoint());
  QTextCursor next = at;
  next.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  if (next.charFormat().isImageFormat()) return;
  QTextEdit::mouseDoubleClickEvent(event);
}
