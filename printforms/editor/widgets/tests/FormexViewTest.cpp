// The view and its paragraph dialog offscreen.
#include "printforms/editor/widgets/FormexView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "printforms/text/widgets/ParagraphDialog.h"
#include "printforms/text/widgets/QtStyled.h"

namespace {

// Follows a paragraph from the document through the dialog's values and back, with twips on the
// document's side and millimetres on the dialog's.
TEST(FormexView, TheParagraphDialogTurnsMillimetresIntoTwips) {
  FormexView view;
  ParaFormat start;
  start.startIndent = 567;
  StyledDoc doc;
  // A new StyledDoc already has one paragraph, so the first can be filled without adding it.
  doc.paras[0].format = start;
  doc.paras[0].runs.push_back(StyledRun{L"Абзац", CharFormat{}, std::nullopt, std::nullopt});
  FillDocument(*view.document(), doc);
  std::vector<ParaFormat> formats;
  for (const auto& b : view.SelectedBlocks()) formats.push_back(FromQt(b.blockFormat(), false));
  ParagraphValues shown = ShowParagraphs(formats);
  // 567 twips are 10 mm, at about 56.7 twips to the millimetre.
  EXPECT_EQ(shown.left, 10);
  EXPECT_EQ(shown.firstLine, 0);

  ParagraphDialog dialog(shown);
  auto edits = dialog.findChildren<QLineEdit*>();
  ASSERT_EQ(edits.size(), 4);
  // The edits are picked by their position among the dialog's children, so adding or moving a
  // field there shifts these indexes.
  edits[2]->setText(QStringLiteral("5"));
  QPushButton* ok = nullptr;
  for (auto* b : dialog.findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Назначить")) ok = b;
  ASSERT_TRUE(ok);
  // A value out of range disables the button instead of being corrected, and a good one enables it
  // again.
  edits[3]->setText(QStringLiteral("101"));
  EXPECT_FALSE(ok->isEnabled());
  edits[3]->setText(QStringLiteral("0"));
  EXPECT_TRUE(ok->isEnabled());
  dialog.adjustSize();
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/Formex-paragraph.png")));

  view.ApplyParagraph(dialog.Values());
  const ParaFormat now = FromQt(view.document()->begin().blockFormat(), false);
  // The start indent belongs to the first line: 10 mm left plus 5 mm first line are 15 mm, or 850
  // twips. The offset of -283 takes the other lines back by those 5 mm.
  EXPECT_EQ(now.startIndent, 850);
  EXPECT_EQ(now.offset, -283);

  // A read-only view changes nothing.
  view.setReadOnly(true);
  ParagraphValues other;
  other.left = 30;
  view.ApplyParagraph(other);
  EXPECT_EQ(FromQt(view.document()->begin().blockFormat(), false).startIndent, 850);
}

TEST(FormexView, InsertTogglesOverwriteAndTheLayoutWrapsToThePage) {
  FormexView view;
  EXPECT_TRUE(view.InsertMode());
  // sendEvent does not take ownership, so one event on the stack can be sent twice.
  QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QApplication::sendEvent(&view, &insert);
  EXPECT_FALSE(view.InsertMode());
  EXPECT_TRUE(view.overwriteMode());
  QApplication::sendEvent(&view, &insert);
  EXPECT_TRUE(view.InsertMode());
  PageLayout layout;
  // Hundredths of a millimetre: 15 mm on the left and 10 mm on the right.
  layout.left = 1500, layout.right = 1000;
  view.ApplyPageLayout(layout);
  // 210 mm less 25 mm: 11910 - 850 - 570 twips at 15 twips to the pixel.
  EXPECT_EQ(view.lineWrapColumnOrWidth(), (11910 - 850 - 570) / 15);
}

}  // namespace
