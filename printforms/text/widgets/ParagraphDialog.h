#pragma once
// The paragraph dialog "Параметры абзаца": indents in millimetres, line spacing, alignment and
// bullets; "Назначить" is enabled while the values can be applied. GUI thread.
#include <QDialog>

#include "printforms/text/Paragraph.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class ParagraphDialog : public QDialog {
  Q_OBJECT
 public:
  ParagraphDialog(const ParagraphValues& values, QWidget* parent = nullptr);
  ParagraphValues Values() const;

 private:
  QLineEdit* m_left;
  QLineEdit* m_right;
  QLineEdit* m_first;
  QLineEdit* m_spacing;
  QComboBox* m_align;
  QCheckBox* m_bullets;
  QPushButton* m_ok;
  ParagraphValues m_start;
};
