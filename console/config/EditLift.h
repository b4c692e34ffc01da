#pragma once
// The lift parameters editor (dialog 141) without its window: a lift's name, how the console
// reaches its unit (data network address, support-service index, or identifier and link key), its
// reference data, camera, note, map position and stop names. It stores only in console mode 3;
// in every other mode it is a read-only view, and in mode 2 the window closes it after the root's
// dialog time. A lift's network address is remembered from one editor to the next, so new lifts on
// one line get consecutive addresses. Nothing reaches the lift before every check has passed.
// GUI thread (the lift is the structure's).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/link/crypto/LinkKey.h"
#include "console/config/DialogExchange.h"
#include "console/config/EntryEditors.h"
#include "console/config/StructEditors.h"
#include "console/shell/EditorClose.h"

class CLift;
class CRoot;

namespace vexo {

inline constexpr std::uint32_t kStrNoEntrance = 33365;
inline constexpr std::uint32_t kStrAddressUsed = 33366;
inline constexpr std::uint32_t kStrEntranceRepeats = 33368;
inline constexpr std::uint32_t kStrIndexUsed = 33503;
inline constexpr std::uint32_t kStrIdentUsed = 34230;
inline constexpr std::uint32_t kStrNoKey = 34050;
inline constexpr std::uint32_t kStrBadKey = 34051;

// The controls of the editor by number.
namespace el {
constexpr int kName = 1012, kShortName = 1003, kGuid = 1001, kNameLock = 1051, kTyp = 1158;
constexpr int kLevelsUnder = 1217, kFloorNames = 1264, kInsContr = 1028, kIntercoms = 1086;
constexpr int kSource = 1020, kSubNet = 1000, kUM = 1006, kSlot = 1008, kAddr = 1010, kIDPro = 1005;
constexpr int kIdent = 1049, kKey = 1026, kVideoCmd = 1024, kRegNum = 1099, kFactoryNum = 1100;
constexpr int kComment = 1289, kLat = 1123, kLong = 1124;
// Group boxes and labels of the three ways to the unit.
constexpr int kNetGroup = 1021, kServiceGroup = 1022, kDirectGroup = 1050;
constexpr int kIdentLabel = 1052, kKeyLabel = 1053;
constexpr int kNetLabels[] = {1007, 1009, 1011, 1013};
// The reference combo boxes, in the order of their history texts (the note is the 16th).
constexpr std::array<int, 15> kReferences = {1093, 1095, 1097, 1101, 1103, 1105, 1107, 1109,
                                             1111, 1113, 1115, 1117, 1119, 1121, 1122};
constexpr int kJobYear = 1109;
}  // namespace el

// The ways the console reaches a lift's unit; the root's provider list holds those it offers.
enum class LiftSource { None = 0, Network = 1, Service = 2, Direct = 3 };

// What every editor shares while the console runs.
struct EditLiftMemory {
  std::int32_t subNet = -1, um = 0, slot = 0, addr = 0;
  int source = 0;  // position in the root's provider list
  std::array<std::wstring, 16> history;
};

// The key rule of a directly reached unit: 8 characters or more, a letter, a digit and no
// character three times in a row. Letters are those of every alphabet, whatever the locale.
bool IsValidUnitKey(const std::wstring& key);

class EditLiftLogic {
 public:
  // The placeholder the key field shows until the operator types a key.
  static constexpr wchar_t kKeyPlaceholder[] = L"*******";
  static constexpr double kMaxLat = 89.999999, kMaxLong = 179.999999;

  struct Env {
    CRoot& root;
    int consoleMode = 3;
    EditLiftMemory& memory;
    // Shows or hides a control.
    std::function<void(int control, bool shown)> show;
    // The view kind of the lift's point changed from the first to the second (32845).
    std::function<void(std::int32_t from, std::int32_t to)> viewChanged;
    // The stop names editor: the new text when the operator changed it.
    std::function<std::optional<std::wstring>(const std::wstring&)> editStopNames;
  };

  // mode: Change for a lift of the tree, New for one the caller attaches after OK.
  EditLiftLogic(CLift& lift, EntryEdit mode, Env env);

  // The provider list's texts, for the source list.
  std::vector<std::wstring> SourceItems() const;
  // In console mode 3 the texts other lifts use, for the reference combo boxes (empty otherwise).
  std::map<int, std::vector<std::wstring>> ReferenceItems() const;
  std::wstring Caption() const;
  // The period of the closing timer in ms; 0 for none.
  int TimerMs() const;
  LiftSource Source() const;

  // The window fills the lists first.
  void OnInitDialog(DialogControls& controls);
  void ShowSourceFields();
  void OnSourceChange(DialogControls& controls);
  void OnFieldChange();
  void OnKeyChange();
  void OnFloorNames();
  // Every way out: Enter, Escape, the close box and the timer.
  EditorEnd OnOK(DialogControls& controls, DialogBoxes& boxes);

  const std::wstring& StopNames() const { return m_nameFloor; }
  // The last stored reference texts and note, which the fields offer.
  const EditLiftMemory& Memory() const { return m_env.memory; }

 private:
  void Exchange(DialogExchange& dx, DialogControls& controls);
  bool Store(DialogControls& controls, DialogBoxes& boxes);
  bool SaveToLift(DialogBoxes& boxes);
  void UpdatePointFlag();

  CLift& m_lift;
  EntryEdit m_mode;
  Env m_env;
  EditorClose m_close;
  bool m_keyChanged = false;
  std::optional<CLinkKey> m_newKey;

  std::wstring m_name, m_id, m_guid, m_nameLock, m_nameFloor, m_comment, m_videoCmd;
  std::wstring m_regNum, m_factoryNum;
  std::array<std::wstring, 15> m_refs;
  std::wstring m_key = kKeyPlaceholder;
  int m_typ = 0;
  std::int32_t m_levelsUnder = 0, m_idPro = 0, m_ident = 0;
  bool m_insContr = true;
  double m_lat = 0, m_long = 0;
};

}  // namespace vexo
