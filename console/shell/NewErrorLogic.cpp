/*
 * Converts the window's rectangle to and from its profile entry through the frame position helpers
 * of Placement, and decides what Enter does with row 0. NewErrorEnter reaches the rows and the
 * rest of the console only through its two interfaces. ServicesNewErrorActions looks up the root
 * and the alarm list at each call, since either may be null.
 */
#include "console/shell/NewErrorLogic.h"

#include "console/model/Lift.h"
#include "console/model/RootB.h"
#include "console/shell/AppServices.h"
#include "console/shell/Placement.h"
#include "platform/profile/AppProfile.h"

namespace vexo {

std::optional<ErrPos> ParseErrPos(std::wstring_view text) {
  const std::optional<FramePos> pos = ParseFramePos(text);
  // ParseFramePos accepts any four integers, so the size is checked here: "0,400,20,10" has height
  // 0 and gives none.
  if (!pos || pos->width <= 0 || pos->height <= 0) return std::nullopt;
  return ErrPos{pos->left, pos->top, pos->width, pos->height};
}

std::wstring FormatErrPos(const ErrPos& pos) {
  return FormatFramePos(FramePos{pos.left, pos.top, pos.width, pos.height});
}

std::optional<ErrPos> LoadErrPos(const AppProfile& profile) {
  return ParseErrPos(profile.GetProfileString(kSectionSettings, kEntryErrPos));
}

bool SaveErrPos(AppProfile& profile, const ErrPos& pos) {
  return profile.WriteProfileString(kSectionSettings, kEntryErrPos, FormatErrPos(pos));
}

bool ResetErrPos(AppProfile& profile) {
  return profile.WriteProfileString(kSectionSettings, kEntryErrPos, L"");
}

EnterResult NewErrorEnter(INewErrorRows& rows, INewErrorActions& actions) {
  if (rows.RowCount() <= 0) return EnterResult::kNothing;
  CLift* lift = rows.RowLift(0);
  if (!lift) {
    rows.DeleteRow(0);
    // The count is read again after the deletion, so the window closes only when no row is left.
    if (actions.AutoClose() && rows.RowCount() == 0) {
      actions.CloseWindow();
      return EnterResult::kClosed;
    }
    return EnterResult::kRowDeleted;
  }
  // Both tests must hold: a lift addressed by number goes on to the views even when its Addr
  // equals kIntercomOnly.
  if (lift->Addr == CDev::kIntercomOnly && !lift->IsAddressedByNumber()) {
    actions.Drop(*lift);
    return EnterResult::kDropped;
  }
  actions.BlinkViews(*lift);
  actions.RunDrivLift(*lift);
  return EnterResult::kOpened;
}

bool ServicesNewErrorActions::AutoClose() const {
  const CRootB* root = m_services.Parts().root;
  return root && root->AvtoCloseNewErr;
}

void ServicesNewErrorActions::Drop(CLift& lift) {
  if (IAlarmList* alarms = m_services.Parts().alarms) alarms->Drop(lift, false);
}

void ServicesNewErrorActions::BlinkViews(CLift& lift) { m_services.BlinkViews(&lift); }

void ServicesNewErrorActions::RunDrivLift(CLift& lift) { m_services.RunDrivLift(lift); }

}  // namespace vexo
