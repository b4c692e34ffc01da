#pragma once
// The about box: the application icon and the program's version. GUI thread.
#include <QDialog>

class QLabel;

namespace vexo::novira {

class CAboutDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent);
  QLabel* Version() const { return m_version; }

 private:
  QLabel* m_version = nullptr;
};

}  // namespace vexo::novira
