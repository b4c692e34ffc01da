/*
 * Runs the users administration window over the root's users table. The function fills a host with
 * the table, the structure, the message boxes and two callbacks, one that lets the operator pick a
 * lift and one that edits a notification rule. Both callbacks run their dialogs through the same
 * helper, so a test can replace the modal loop in one place.
 */
#include "console/app/ProgramTreeUsers.h"

#include "console/app/dialogs/NotifyDial.h"
#include "console/app/dialogs/UserStruct.h"
#include "console/model/Root.h"
#include "console/shell/NotifyRule.h"
#include "console/users/TabUserDisp.h"
#include "console/users/widgets/StructTrees.h"
#include "console/users/widgets/TreeUsers.h"
#include "console/users/widgets/UserBoxesQt.h"
#include "platform/profile/AppProfile.h"

namespace program {

void OpenTreeUsers(const TreeUsersParts& parts) {
  CRoot& root = *parts.root;
  if (!root.m_serverState.Administrator()) return;
  // The cast also gives null for a root without a users table, so both cases end here quietly.
  auto* table = dynamic_cast<CTabUserDisp*>(root.m_users.get());
  if (!table) return;
  vexo::QtUserBoxes qtBoxes(parts.parent);
  vexo::AppProfile profile = vexo::AppProfile::Zarvo();
  const auto run = [&parts](QDialog& dialog) {
    return parts.runDialog ? parts.runDialog(dialog) : dialog.exec();
  };

  TreeUsersHost host;
  host.table = table;
  host.structure = &root;
  host.profile = &profile;
  host.boxes = parts.boxes ? parts.boxes : &qtBoxes;
  host.cloud = root.UseCloud;
  host.run = run;
  host.userLifts = [&](CUserDisp& user, vexo::access::UserLiftsMode mode, const vexo::access::Chosen& chosen,
                       QWidget* parent) -> CLiftB* {
    // The tree is built before the window it reports to, so its callback reaches the window
    // through this pointer; messages sent while it is still null are dropped.
    CUserStruct* dialog = nullptr;
    auto tree = std::make_unique<vexo::access::CTreeUserStruct>(root, *table, mode, chosen,
                                                                [&dialog](int message, std::intptr_t lift) {
                                                                  if (dialog)
                                                                    dialog->OnMessage(message, lift);
                                                                });
    vexo::access::CTreeUserStruct& treeRef = *tree;
    // A group in the caption's place says "available to"; mode 0 shows the unavailable lifts.
    CUserStruct view(std::move(tree), treeRef, user.Name,
                     mode == vexo::access::UserLiftsMode::kUnavailable ? L"" : L"1", parent);
    dialog = &view;
    // 1 is the accepted result of a QDialog; with another result no lift is chosen.
    if (run(view) != 1) return nullptr;
    return reinterpret_cast<CLiftB*>(view.Chosen());
  };
  host.notify = [&](vexo::IAlertRuleStore& store, bool existing, bool readOnly, QWidget* parent) {
    CNotifyDial::Parts notify;
    notify.store = &store;
    notify.texts = parts.texts;
    notify.anyLiftNotAddressedByNumber = vexo::AnyLiftNotAddressedByNumber(root);
    CNotifyDial dialog(notify, existing, readOnly, parent);
    return run(dialog) == 1;
  };
  // The host's callbacks refer to locals of this function, so the window must be finished when
  // runWindow or exec returns.
  DialTreeUsers window(host, parts.parent);
  if (parts.runWindow)
    parts.runWindow(window);
  else
    window.exec();
}

}  // namespace program
