#pragma once
// The About box of the Zarvo console: the program's name, its version and what it is. Modal; GUI
// thread only.
#include <QDialog>

#include "platform/version/Version.h"

namespace zarvo {

class CAboutDlg final : public QDialog {
  Q_OBJECT

 public:
  CAboutDlg(const vexo::ModuleVersion& version, QWidget* parent = nullptr);
};

}  // namespace zarvo
