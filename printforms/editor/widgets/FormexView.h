#pragma once
// Formex's one editing view: a rich-text edit over the document, in Courier New 10 by default,
// wrapped to the printer's page width, with the insert and overwrite modes, the colour, paragraph,
// page layout and insert-from-file commands and the printing of the pages with the generator's
// page header and footer. GUI thread.
#include <QTextEdit>
#include <filesystem>
#include <functional>

#include <QTextBlock>
#include <vector>

#include "printforms/editor/CodedText.h"
#include "printforms/editor/Paragraph.h"
#include "printforms/editor/StyledText.h"

class QPrinter;

class FormexView : public QTextEdit {
  Q_OBJECT
 public:
  explicit FormexView(QWidget* parent = nullptr);

  void SetDefaultFont();
  void ApplyCharFormat(const CharFormat& format);
  // The margins and paper of the layout, in twips rounded to tens, and the text wrapped to them.
  void ApplyPageLayout(const PageLayout& layout);
  const PageLayout& Layout() const { return m_layout; }
  bool InsertMode() const { return m_insertMode; }
  // Where the object files of inserted and read objects are looked for.
  void SetObjectFinder(ObjectFinder find) { m_find = std::move(find); }
  // Embeds the file at the caret; it is written with its bare name.
  void InsertObjectFile(const std::filesystem::path& file);

  // The commands of the view.
  void OnColor();
  void OnParagraph();
  void OnInsertFromFile();
  // The dialog's values applied to the paragraphs of the selection.
  void ApplyParagraph(const ParagraphValues& values);
  std::vector<QTextBlock> SelectedBlocks() const;
  // On while a job prints: the panes are not refreshed meanwhile.
  bool Printing() const { return m_printing; }
  void SetPrinting(bool on) { m_printing = on; }

 signals:
  void InsertModeChanged(bool insert);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  PageLayout m_layout;
  bool m_insertMode = true;
  bool m_printing = false;
  ObjectFinder m_find;
};
