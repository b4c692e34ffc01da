#pragma once
// What the two common parameters dialogs do, without their windows: EditRoot (dialog 283, every
// parameter of the structure's root, for the configuration console) and CEditRootTune (16104, the
// console's own subset, for settings mode). Both close as the node editors do: unchanged ends
// unasked, otherwise "Сохранить ?"; Yes reads and checks the fields, writes them into the root,
// marks it, rewrites its element and, when the unviewed-faults list is no longer opened by
// itself, forgets that window's placement. GUI thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/config/StructEditors.h"
#include "platform/time/OleDate.h"

class CRootB;

namespace vexo {

namespace rt {
constexpr int kName = 1034, kGuid = 1094, kTimeGGS = 1031, kTimeDriv = 1032, kOnLift = 1045;
constexpr int kLockOut = 1091, kOnTimer = 1132, kTimer = 1133, kAvtoOpen = 1243, kAvtoClose = 1244;
constexpr int kDisGrad = 1296, kDisServKey = 1041, kAdrLift = 1003;
constexpr int kGCM = 1054, kPush = 1103, kEmail = 1098, kPost = 1109, kTelegr = 1110;
constexpr int kInterval = 1232;
constexpr int kSavCheck = 1079, kSavEvents = 1080, kSavVoice = 1081, kSavStat = 1082;
constexpr int kFirstTest = 1040, kSecondTest = 1042;
}  // namespace rt

// The hour of day (0 to 23) of a date-time value, taken half a second away from zero so that a
// value a hair before a full hour counts as that hour.
std::int32_t GetOleHour(double value);

// The drive-statistics interval list: the item texts, the index of stored values and the values
// of an index (hours, divider).
const std::vector<std::wstring>& IntervalItems();
int IntervalIndex(std::int32_t hours, std::int32_t divider);
std::pair<std::int32_t, std::int32_t> IntervalValues(int index);

// The time picker's text: "hh:mm:ss" of a valid value, empty for "no time"; and back, onto the
// date of the value it replaces (none: none is chosen, the value keeps its status).
std::wstring TimerText(const OleDate& timer);
OleDate TimerFromText(const std::wstring& text, const OleDate& old);

// What the connection allows to change: through the cloud the name and the storage periods are
// the cloud's, through the domain the name; the notification channels exist with the cloud only.
struct RootEditLayout {
  bool nameEnabled = true;
  bool periodsEnabled = true;
  bool notifyShown = true;
  bool operator==(const RootEditLayout&) const = default;
};
RootEditLayout RootLayout(bool useCloud, bool useDomain);

class EditRootLogic {
 public:
  // tune: the settings-mode subset. resetErrPos forgets the unviewed-faults window's placement.
  EditRootLogic(CRootB& root, bool tune, std::function<void()> resetErrPos);

  bool Tune() const { return m_tune; }
  void OnInitDialog(DialogControls& controls);
  void Changed() { m_close.Changed(); }
  EditorEnd OnOK(DialogControls& controls, DialogBoxes& boxes);

 private:
  void Exchange(DialogExchange& dx);
  bool Store(DialogControls& controls, DialogBoxes& boxes);

  CRootB& m_root;
  bool m_tune;
  std::function<void()> m_resetErrPos;
  EditorClose m_close;
  std::wstring m_name, m_guid, m_timer;
  std::int32_t m_timeGGS, m_timeDriv;
  bool m_onLift, m_lockOut, m_onTimer, m_avtoOpen, m_avtoClose, m_disGrad, m_disServKey;
  int m_adrLift;
  bool m_gcm, m_push, m_email, m_post, m_telegr;
  int m_interval;
  std::int32_t m_savCheck, m_savEvents, m_savVoice, m_savStat;
  std::int32_t m_firstTest, m_secondTest;
};

}  // namespace vexo
