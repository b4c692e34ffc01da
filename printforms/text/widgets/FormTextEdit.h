#pragma once
// The rich-text edit of a formatted document, as Formex's view and Tavrin's report view share it:
// Courier New 10 by default, wrapped to the page width of the layout, the colour and paragraph
// commands, embedded objects that are only shown (a double click on one does nothing). GUI thread.
#include <QTextBlock>
#include <QTextEdit>
#include <filesystem>
#include <vector>

#include "printforms/text/CodedText.h"
#include "printforms/text/Paragraph.h"
#include "printforms/text/StyledText.h"

class FormTextEdit : public QTextEdit {
  Q_OBJECT
 public:
  explicit FormTextEdit(QWidget* parent = nullptr);

  void SetDefaultFont();
  void ApplyCharFormat(const CharFormat& format);
  // The margins and paper of the layout, in twips rounded to tens, and the text wrapped to them.
  void ApplyPageLayout(const PageLayout& layout);
  const PageLayout& Layout() const { return m_layout; }
  // Where the object files of inserted and read objects are looked for.
  void SetObjectFinder(ObjectFinder find) { m_find = std::move(find); }
  const ObjectFinder& Finder() const { return m_find; }
  // Embeds the file at the caret; it is written with its bare name.
  void InsertObjectFile(const std::filesystem::path& file);

  void OnColor();
  void OnParagraph();
  // The dialog's values applied to the paragraphs of the selection.
  void ApplyParagraph(const ParagraphValues& values);
  std::vector<QTextBlock> SelectedBlocks() const;
  // Whether the character at the point is an embedded object.
  bool ObjectAt(const QPoint& point) const;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  PageLayout m_layout;
  ObjectFinder m_find;
};
