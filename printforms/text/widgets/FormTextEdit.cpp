/*
 * Edits a formatted document as Qt rich text, converting the model's formats through ToQt and
 * FromQt. The constructor sets the default font and wraps to the default layout; ApplyPageLayout
 * later replaces the stored layout and the wrap width together. Paragraph changes run from the
 * selected blocks through the dialog and back to the same blocks. The colour and paragraph
 * commands do nothing in a read-only view.
 */
#include "printforms/text/widgets/FormTextEdit.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include "printforms/text/Units.h"
#include "printforms/text/widgets/ParagraphDialog.h"
#include "printforms/text/widgets/QtStyled.h"

FormTextEdit::FormTextEdit(QWidget* parent) : QTextEdit(parent) {
  setUndoRedoEnabled(true);
  setAcceptRichText(true);
  SetDefaultFont();
  ApplyPageLayout(m_layout);
}

void FormTextEdit::SetDefaultFont() {
  const QTextCharFormat f = ToQt(CharFormat{});
  document()->setDefaultFont(f.font());
  setCurrentCharFormat(f);
}

void FormTextEdit::ApplyCharFormat(const CharFormat& format) { mergeCurrentCharFormat(ToQt(format)); }

void FormTextEdit::ApplyPageLayout(const PageLayout& layout) {
  m_layout = layout;
  // Each length is rounded to tens of twips by itself, as in printing. Lengths of 21000, 1500 and
  // 1000 give 11910 - 850 - 570 = 10490 twips, or 699 pixels.
  const int width = HmmToTwips(layout.PaperWidth()) - HmmToTwips(layout.left) - HmmToTwips(layout.right);
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  // An inch of text width stays even when the margins use up the paper.
  setLineWrapColumnOrWidth(static_cast<int>(TwipsToPixels(std::max(width, 1440))));
}

void FormTextEdit::InsertObjectFile(const std::filesystem::path& file) {
  StyledRun run;
  run.object = file.wstring();
  run.objectFile = file;
  run.format = FromQt(currentCharFormat());
  QTextCursor cursor = textCursor();
  cursor.insertImage(ObjectFormat(*document(), run));
  setTextCursor(cursor);
}

void FormTextEdit::OnColor() {
  if (isReadOnly()) return;
  const QColor start = currentCharFormat().foreground().color();
  const QColor chosen = QColorDialog::getColor(start, this);
  // Cancelling the colour dialog returns an invalid colour.
  if (!chosen.isValid()) return;
  QTextCharFormat f;
  // Only the foreground is set, so the merge leaves face, size and effects alone.
  f.setForeground(chosen);
  mergeCurrentCharFormat(f);
}

std::vector<QTextBlock> FormTextEdit::SelectedBlocks() const {
  const QTextCursor c = textCursor();
  std::vector<QTextBlock> blocks;
  // Without a selection both ends are the caret, which yields its one block.
  const QTextBlock last = document()->findBlock(c.selectionEnd());
  for (QTextBlock b = document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
    blocks.push_back(b);
    if (b == last) break;
  }
  return blocks;
}

void FormTextEdit::OnParagraph() {
  if (isReadOnly()) return;
  std::vector<ParaFormat> formats;
  for (const auto& b : SelectedBlocks()) formats.push_back(FromQt(b.blockFormat(), b.textList() != nullptr));
  ParagraphDialog dialog(ShowParagraphs(formats), this);
  if (dialog.exec() != QDialog::Accepted) return;
  ApplyParagraph(dialog.Values());
}

void FormTextEdit::ApplyParagraph(const ParagraphValues& values) {
  if (isReadOnly()) return;
  QTextCursor c = textCursor();
  // One edit block makes the change to all paragraphs a single undo step.
  c.beginEditBlock();
  QTextList* list = nullptr;
  for (const auto& block : SelectedBlocks()) {
    const ParaFormat now = AcceptParagraph(values, FromQt(block.blockFormat(), block.textList() != nullptr));
    QTextCursor at(block);
    // Done before the new format is set, because leaving a list can alter the block's indent.
    if (!now.bullets && block.textList()) block.textList()->remove(block);
    at.setBlockFormat(ToQt(now));
    if (now.bullets && !block.textList()) {
      // Paragraphs new to bullets share one list, created at the first of them.
      if (list)
        list->add(block);
      else
        list = at.createList(QTextListFormat::ListDisc);
    }
  }
  c.endEditBlock();
}

bool FormTextEdit::ObjectAt(const QPoint& point) const {
  const QTextCursor at = cursorForPosition(point);
  // A cursor tells the format of the character before it, so it has to step over the one at the
  // point.
  QTextCursor next = at;
  next.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  return next.charFormat().isImageFormat();
}

void FormTextEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  // An object is only shown here: there is no program to open it with.
  if (ObjectAt(event->position().toPoint())) return;
  QTextEdit::mouseDoubleClickEvent(event);
}
