#pragma once
// What the connection parameters dialog does, without its window: the working copy of one
// connection entry and of the console-wide settings it shows, the enabling of its controls, the
// change handlers, the exchange with its checks, the validation against the other entries and
// the write-back. The dialog (widgets/) only builds the controls and forwards their
// notifications. Nothing is written to the entry or the list before a confirmed, valid save; the
// list is stored by the caller. GUI thread only; bad input gives the messages of the checks and
// leaves the entry as it was.
#include <cstdint>
#include <optional>
#include <string>

#include "console/config/DialogExchange.h"

class CPult;
class CListDisp;

namespace vexo {

// The dialog's controls by number.
namespace pc {
constexpr int kName = 1007;
constexpr int kType = 1078;
constexpr int kTeam = 1056;
constexpr int kAddr = 1008;
constexpr int kExtra1 = 1041;
constexpr int kAlter1 = 1010;
constexpr int kExtra2 = 1042;
constexpr int kAlter2 = 1011;
constexpr int kPortServ = 1009;
constexpr int kPortLUZovrin = 1106;
constexpr int kPortData = 1012;
constexpr int kRemote = 1002;
constexpr int kUser = 1083;
constexpr int kProfil = 1084;
constexpr int kSystemKey = 1026;
constexpr int kEnableService = 1093;
constexpr int kUrlService = 1094;
constexpr int kDirectGGS = 1095;
constexpr int kBigPanel = 1096;
constexpr int kNoShowEvent = 1097;
constexpr int kFullWindows = 1098;
constexpr int kNewDinamics = 1131;
constexpr int kShortDial = 1109;
constexpr int kUseVAD = 1126;
constexpr int kNewOnlyCall = 1128;
constexpr int kAvtoOpenVideo = 1129;
constexpr int kEnableProfil = 1132;
constexpr int kReconnectOn = 1113;
constexpr int kReconnect = 1130;
}  // namespace pc

// The server types of the type list, by index.
enum : int { kTypeDisp = 0, kTypeCloud = 1, kTypeDomain = 2 };

// The working copy of everything the dialog edits.
struct ParamConnectValues {
  std::wstring name;
  int type = kTypeDisp;
  std::wstring team;
  std::wstring addr;
  std::wstring alter1;
  std::wstring alter2;
  bool extra1 = false;
  bool extra2 = false;
  std::int32_t portServ = 0;
  std::int32_t portLUZovrin = 0;
  std::int32_t portData = 0;
  bool remote = true;
  std::wstring user;
  std::wstring profil;
  std::wstring systemKey;  // as typed; the mask when a stored key is shown
  bool enableService = false;
  std::wstring urlService;
  bool directGGSButton = false;
  bool bigPanelLift = false;
  bool noShowEventFromDisable = false;
  bool fullWindowsDinamics = false;
  bool newDinamics = false;
  bool shortDial = false;
  bool useVAD = false;
  bool newOnlyCall = false;
  bool avtoOpenVideo = false;
  bool enableProfil = false;
  bool reconnectOn = false;
  std::int32_t reconnect = 0;
};

// The working copy of the entry (its settings object must be a CParPultC, or the defaults are
// shown) and of the list's console-wide settings.
ParamConnectValues LoadParamConnect(const CPult& entry, const CListDisp& list);

// What the enable rule needs.
struct EnableInputs {
  int type = kTypeDisp;
  bool remote = true;  // the dialog's copy of the remote flag
  bool extra1 = false;
  bool extra2 = false;
  bool profileSwitch = false;  // the console was started with the switch p
  bool enableProfil = false;
};
// The enabled state of the controls the rule governs.
struct EnableState {
  bool team, addr, portServ, portData, extra1, alter1, extra2, alter2, portLUZovrin, remote, profil;
  bool operator==(const EnableState&) const = default;
};
EnableState EnableRule(const EnableInputs& in);

// The checks after a successful exchange: the message, or none. `entry` is the one being edited;
// it is skipped in the unique-name check.
std::optional<std::wstring> ValidateParamConnect(const ParamConnectValues& v, const CListDisp& list,
                                                 const CPult* entry);

// Writes the values into the entry and its settings and into the list's console-wide settings.
// The system key is written only when it was edited and differs from the mask.
void WriteParamConnect(const ParamConnectValues& v, bool keyEdited, CPult& entry, CListDisp& list);

// The dialog's state between its controls and the entry.
class ParamConnect {
 public:
  static constexpr const wchar_t* kMask = L"********";
  static constexpr std::uint32_t kStrSave = 33161;

  enum class Mode { New = 0, Change = 1 };
  enum class Close { StayOpen, Ok, Cancel };

  // The entry and the list outlive the dialog. profileSwitch: the console was started with p.
  ParamConnect(CPult& entry, CListDisp& list, Mode mode, bool profileSwitch);

  // The opening: fills the controls (which counts as a change, as the controls' notifications
  // would), sets the enabling. Call once the controls exist.
  void OnInitDialog(DialogControls& controls);
  // Notifications of the controls.
  void OnFieldChanged(int control);  // an edit's text or an option box's click
  void OnTypeChanged(DialogControls& controls);
  void OnRemote(DialogControls& controls);
  void OnExtra1(DialogControls& controls);
  void OnExtra2(DialogControls& controls);
  void OnEnableProfil(DialogControls& controls);
  void OnReconnect(DialogControls& controls);
  // The single way out: Cancel, Escape and the close box.
  Close OnOK(DialogControls& controls, DialogBoxes& boxes);

  // Reads (saving) or fills the controls; the failing field when a check failed.
  std::optional<ExchangeFailure> DoDataExchange(DialogControls& controls, bool saving);

  const ParamConnectValues& Values() const { return m_values; }
  bool Modified() const { return m_modified; }
  bool KeyEdited() const { return m_keyEdited; }

 private:
  void ApplyEnableRule(DialogControls& controls);

  CPult& m_entry;
  CListDisp& m_list;
  Mode m_mode;
  bool m_profileSwitch;
  bool m_modified = false;
  bool m_keyEdited = false;
  bool m_keyStored = false;
  bool m_remote = true;  // the operator's own remote choice; the server type leaves it alone
  ParamConnectValues m_values;
};

}  // namespace vexo
