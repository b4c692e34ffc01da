/*
 * Opens the sheet of a lift's additional parameters and the dialog for the user event's name, both
 * modal. The sheets share one memory object by reference, created at the first use.
 */
#include "console/app/ProgramParamLift.h"

#include "console/config/widgets/NameFloor.h"
#include "console/config/widgets/ParamLiftSheet.h"
#include "console/model/Root.h"

namespace program {

vexo::ParamReferMemory& ReferLastValues() {
  static vexo::ParamReferMemory memory;
  return memory;
}

void OpenParamLift(CLift& lift, CRoot& root, const std::function<void()>& referSaved, QWidget* parent) {
  ParamLift sheet(lift, {root, root.m_serverState.ServerFeatures(), ReferLastValues(), referSaved}, nullptr,
                  parent);
  sheet.exec();
}

void OpenUserEventName(CRoot& root, QWidget* parent) {
  CNaimSost dialog(root, parent);
  dialog.exec();
}

}  // namespace program
