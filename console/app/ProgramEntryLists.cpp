#include "console/app/ProgramEntryLists.h"

#include "console/config/EntryEditors.h"
#include "console/shell/AppServices.h"

namespace program {

namespace {

class CancelEditors final : public vexo::IEntryEditors {
 public:
  bool Intercom(CTermDevB&, CTabTermDevB&, vexo::EntryEdit) override { return false; }
  bool CustomOut(COutB&, CTabOutB&, vexo::EntryEdit) override { return false; }
  bool CustomSost(CStateB&, CTabStateB&, vexo::EntryEdit) override { return false; }
  bool EditKey(CKeyB&) override { return false; }
};

}  // namespace

vexo::IEntryEditors& EntryEditors() {
  static CancelEditors editors;
  return editors;
}

void OpenExtraInputs(CTabStateB& table, const QString& title, const CListSostCustom::Pictures& pictures,
                     bool plainMarks, QWidget* parent) {
  CListCustomSost dialog(table, title, EntryEditors(), pictures, plainMarks, parent);
  dialog.exec();
}

void OpenServiceKeys(CTabKeyB& table, int mode, QWidget* parent) {
  CListKey dialog(table, EntryEditors(), mode == vexo::kModeConfig, parent);
  dialog.exec();
}

}  // namespace program
