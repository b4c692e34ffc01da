#pragma once
// "О проекте Tavrin": the program's name and its version ("%d.%d.%d.%d", control 1170). GUI thread.
#include <QDialog>

#include "platform/version/Version.h"

class QLabel;

namespace vexo::tavrin {

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(const ModuleVersion& version, QWidget* parent = nullptr);
  QLabel* VersionLabel() const { return m_version; }

 private:
  QLabel* m_version = nullptr;
};

}  // namespace vexo::tavrin
