#pragma once
// Formex's one editing view: the shared formatted-text edit with the insert and overwrite modes
// and the insert-from-file command. GUI thread.
#include "printforms/text/widgets/FormTextEdit.h"

class FormexView : public FormTextEdit {
  Q_OBJECT
 public:
  explicit FormexView(QWidget* parent = nullptr) : FormTextEdit(parent) {}

  bool InsertMode() const { return m_insertMode; }
  void OnInsertFromFile();
  // On while a job prints: the panes are not refreshed meanwhile.
  bool Printing() const { return m_printing; }
  void SetPrinting(bool on) { m_printing = on; }

 signals:
  void InsertModeChanged(bool insert);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool m_insertMode = true;
  bool m_printing = false;
};
