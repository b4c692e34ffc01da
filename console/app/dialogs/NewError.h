#pragma once
// The window of unviewed faults ("Непросмотренные неисправности"): a modeless top-level window
// whose only control is the list of the lifts that raised an alarm since the operator last looked.
// It stands where the profile's "ErrPos" says and writes its restored rectangle back when it goes;
// Enter acts on the first row (see NewErrorEnter) and never closes it. It registers its list with
// the alarm list when made (the services open it under "LockErrDlg") and takes it back when it
// goes. It deletes itself. GUI thread only.
#include <QDialog>
#include <QPointer>
#include <memory>

#include "console/config/widgets/ListNewErr.h"
#include "console/shell/NewErrorLogic.h"
#include "console/shell/ShellPorts.h"
#include "platform/profile/AppProfile.h"

class CAlarmList;

namespace vexo {
class AppServices;
}

class CNewError final : public QDialog, public vexo::INewError, private vexo::INewErrorRows {
  Q_OBJECT

 public:
  struct Parts {
    vexo::AppServices* services = nullptr;
    CAlarmList* alarms = nullptr;
    bool bigPanel = false;  // the connection option BigPanelLift
    CListNewErr::Pictures pictures;
    vexo::AppProfile profile = vexo::AppProfile::Zarvo();
  };
  // The window as the template makes it: its size and (not on a big panel) its font.
  static constexpr int kTemplateWidth = 320;
  static constexpr int kTemplateHeight = 240;

  // Creates and shows the window; the caller holds "LockErrDlg".
  CNewError(Parts parts, QWidget* parent);
  ~CNewError() override;

  // Forgets the stored placement.
  static void ResetPos(vexo::AppProfile& profile);

  CListNewErr* List() const { return m_list; }
  // What the last Enter did.
  vexo::EnterResult LastEnter() const { return m_lastEnter; }

  // vexo::INewError; Close comes under "LockErrDlg".
  void Activate() override;
  void Close() override;

  void reject() override;  // OnCancel: Escape and the close box

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // vexo::INewErrorRows
  int RowCount() const override { return m_list->GetItemCount(); }
  CLift* RowLift(int row) const override { return m_list->LiftAt(row); }
  void DeleteRow(int row) override { m_list->DeleteRow(row); }

  void OnEnter();
  // Stores the placement and hides; once, whichever way the window goes.
  bool StorePlacement();
  // The services' pointer and the alarm list's, then the object, after the caller's lock.
  void FinishLater();

  class ListActions;

  Parts m_parts;
  CListNewErr* m_list = nullptr;
  std::unique_ptr<vexo::ServicesNewErrorActions> m_actions;
  std::unique_ptr<ListActions> m_listActions;
  vexo::EnterResult m_lastEnter = vexo::EnterResult::kNothing;
  bool m_gone = false;
};
