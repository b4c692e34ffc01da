/*
 * Adds to the shared edit a file picker for inserting objects and the Insert key's switch between
 * insert and overwrite, announced by a signal so the frame can update its pane.
 */
#include "printforms/editor/widgets/FormexView.h"

#include <QFileDialog>
#include <QKeyEvent>

#include "printforms/editor/FormexRun.h"

void FormexView::OnInsertFromFile() {
  if (isReadOnly()) return;
  const QString filter = QString::fromStdWString(LoadText(10137)).section(QLatin1Char('|'), 0, 0);
  const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), filter + QStringLiteral(" (*)"),
                                                    nullptr, QFileDialog::ReadOnly);
  if (!file.isEmpty()) InsertObjectFile(std::filesystem::path(file.toStdString()));
}

void FormexView::keyPressEvent(QKeyEvent* event) {
  // With Ctrl or Shift the key goes on to the base edit, which uses those combinations for copy
  // and paste.
  if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
    m_insertMode = !m_insertMode;
    setOverwriteMode(!m_insertMode);
    emit InsertModeChanged(m_insertMode);
    return;
  }
  FormTextEdit::keyPressEvent(event);
}
