/*
 * Runs the modal lists of outputs, extra inputs and service keys, and hands each of them the same
 * editor object for working on a single entry. An editor call builds its dialog on the stack,
 * blocks in exec() and returns true for Accepted alone, so the list can tell a confirmed edit from
 * a cancelled one. The openers drop their own dialog's result and return once it closes.
 */
#include "console/app/ProgramEntryLists.h"

#include <QApplication>

#include "console/config/EntryEditors.h"
#include "console/config/widgets/EditLiftDialog.h"
#include "console/config/widgets/StructDialogs.h"
#include "console/shell/AppServices.h"

namespace program {

namespace {

// The one-entry editors as modal dialogs over the active window.
class DialogEditors final : public vexo::IEntryEditors {
 public:
  bool Intercom(CTermDevB& entry, CTabTermDevB& table, vexo::EntryEdit mode) override {
    // The parent is looked up at each call, so the editor opens over whichever window is active
    // then; with none active it is null.
    CIntercom dialog(entry, table, mode, nullptr, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  }
  bool CustomOut(COutB& entry, CTabOutB& table, vexo::EntryEdit mode) override {
    CCustomOut dialog(entry, table, mode, nullptr, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  }
  bool CustomSost(CStateB& entry, CTabStateB& table, vexo::EntryEdit mode) override {
    CCustomSost dialog(entry, table, mode, nullptr, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  }
  bool EditKey(CKeyB& key) override {
    CEditKey dialog(key, nullptr, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  }
};

}  // namespace

// Built on the first call and kept for the rest of the run; it holds no state, so the lists can
// share it.
vexo::IEntryEditors& EntryEditors() {
  static DialogEditors editors;
  return editors;
}

void OpenExtraInputs(CTabStateB& table, const QString& title, const CListSostCustom::Pictures& pictures,
                     bool plainMarks, QWidget* parent) {
  CListCustomSost dialog(table, title, EntryEditors(), pictures, plainMarks, parent);
  dialog.exec();
}

void OpenOutputs(CTabOutB& table, const QString& title, QWidget* parent) {
  CDialOut dialog(table, title, EntryEditors(), parent);
  dialog.exec();
}

void OpenServiceKeys(CTabKeyB& table, int mode, QWidget* parent) {
  CListKey dialog(table, EntryEditors(), mode == vexo::kModeConfig, parent);
  dialog.exec();
}

}  // namespace program
