#pragma once
// The two common parameters windows "Общие параметры" over vexo::EditRootLogic: EditRoot (every
// parameter, for the configuration console) and CEditRootTune (the console's own subset, for
// settings mode). Every way out runs the closing routine. exec() gives QDialog::Accepted when the
// root was stored. GUI thread only.
#include <functional>

#include "console/config/RootEditors.h"
#include "console/config/widgets/EditorDialog.h"

class CRootB;

namespace vexo {

// What both windows show: the name, the times, the locks, the alarm clock, the faults list.
class RootDialogBase : public EditorDialog {
  Q_OBJECT
 protected:
  RootDialogBase(CRootB& root, bool tune, std::function<void()> resetErrPos, DialogBoxes* boxes,
                 QWidget* parent);
  void AddCommon();
  // The fill and the ways out, once every control is there.
  void Open();

  EditRootLogic m_logic;
};

}  // namespace vexo

class EditRoot final : public vexo::RootDialogBase {
  Q_OBJECT
 public:
  // The connection's kind (the root's UseCloud and UseDomain) hides or disables what the server
  // keeps itself. resetErrPos forgets the unviewed-faults window's placement.
  EditRoot(CRootB& root, std::function<void()> resetErrPos, vexo::DialogBoxes* boxes = nullptr,
           QWidget* parent = nullptr);
};

class CEditRootTune final : public vexo::RootDialogBase {
  Q_OBJECT
 public:
  CEditRootTune(CRootB& root, std::function<void()> resetErrPos, vexo::DialogBoxes* boxes = nullptr,
                QWidget* parent = nullptr);
};
