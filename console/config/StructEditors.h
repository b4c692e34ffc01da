#pragma once
// What the small structure editors do, without their windows: one output (dialog 282), one extra
// input (278), a dispatch point (163), a house (233), a lift group of a panel (267), a service
// key (222) and one name text (139). Each holds a working copy of its node's fields, fills the
// controls at the opening (the change notifications that the fill raises do not count as the
// operator's), reads them back through the exchange with its checks and writes the node only
// after every check passed. Anything but an OK end leaves the node, its element and its parent as
// they were. The window forwards its controls' notifications and its ways out. GUI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/config/DialogExchange.h"
#include "console/config/EntryEditors.h"
#include "console/shell/EditorClose.h"

class CGroupB;
class CHomeB;
class CKeyB;
class COutB;
class CPunctB;
class CStateB;
class CTabKeyB;
class CTabOutB;
class CTabStateB;

namespace vexo {

// How a way out of an editor ends: the dialog stays open, or ends with OK (stored) or Cancel.
enum class EditorEnd { Stay, Ok, Cancel };

// The strings of the editors.
inline constexpr std::uint32_t kStrNoOutNumber = 33357;
inline constexpr std::uint32_t kStrNoSostNumber = 33358;
inline constexpr std::uint32_t kStrNoPointName = 33370;
inline constexpr std::uint32_t kStrPointNameUsed = 33371;
inline constexpr std::uint32_t kStrNameRepeats = 33174;

// The controls by number.
namespace ed {
// Outputs and extra inputs.
constexpr int kNumber = 1272;
constexpr int kOutShortOn = 1282, kOutLongOn = 1254, kOutShortOff = 1283, kOutLongOff = 1284;
constexpr int kOutDisabl = 1295, kOutInsLog = 1296;
constexpr int kSostShort = 1271, kSostMes = 1254, kSostInsLog = 1273, kSostPulsar = 1287;
constexpr int kSostLevel = 1288, kSostDisabl = 1294;
// Dispatch point.
constexpr int kPultName = 1034, kPultTestMove = 1083, kPultAskLift = 1176, kPultSpeak = 1223;
constexpr int kPultAvtoGGS = 1285;
// House.
constexpr int kHomeName = 1127, kHomeLat = 1123, kHomeLong = 1124;
// Lift group.
constexpr int kGroupName = 1246, kGroupNoNewError = 1247, kGroupNoBorder = 1249, kGroupTransparent = 1250;
constexpr int kGroupDecor = 1109;
// Service key.
constexpr int kKeyLevel = 1137, kKeyNumber = 1135, kKeyOwner = 1136, kKeyPrefix = 1138, kKeyComm = 1143;
// One name.
constexpr int kNodeText = 1000;
}  // namespace ed

// The items of the alarm level list of an extra input, index 0 first (stored as index + 2).
const std::vector<std::wstring>& AlarmLevelItems();

// The question of the editors that ask: "Сохранить ?" with Yes, No and Cancel, then the store.
// Unchanged (and not always asked) ends with Cancel unasked.
EditorEnd CloseEditor(const EditorClose& close, DialogBoxes& boxes, const std::function<bool()>& store,
                      bool askUnchanged);

// One output (CCustomOut). New: the entry is the caller's, with the table as parent and not in
// it; on OK it is defined, marked and has its element, and the caller files it. Change: on OK it
// is marked and its element rewritten.
class CustomOutLogic {
 public:
  CustomOutLogic(COutB& entry, CTabOutB& table, EntryEdit mode);

  // The numbers that the number list offers: the entry's own in change mode, else those of
  // outputs 1 and 2 that are not defined.
  std::vector<std::wstring> NumberItems() const;
  // The window puts NumberItems into the list first.
  void OnInitDialog(DialogControls& controls);
  void Changed() { m_close.Changed(); }
  // Escape, Enter and the close box.
  EditorEnd SaveAndClose(DialogControls& controls, DialogBoxes& boxes);

 private:
  void Exchange(DialogExchange& dx);
  bool Store(DialogControls& controls, DialogBoxes& boxes);

  COutB& m_entry;
  CTabOutB& m_table;
  EntryEdit m_mode;
  EditorClose m_close;
  std::wstring m_number;
  std::wstring m_shortOn, m_longOn, m_shortOff, m_longOff;
  bool m_disabl = false, m_insLog = false;
};

// One extra input (CCustomSost): states 32 to 35, shown as 1 to 4. As CustomOutLogic otherwise.
class CustomSostLogic {
 public:
  CustomSostLogic(CStateB& entry, CTabStateB& table, EntryEdit mode);

  std::vector<std::wstring> NumberItems() const;
  void OnInitDialog(DialogControls& controls);
  void Changed() { m_close.Changed(); }
  EditorEnd SaveAndClose(DialogControls& controls, DialogBoxes& boxes);

 private:
  void Exchange(DialogExchange& dx);
  bool Store(DialogControls& controls, DialogBoxes& boxes);

  CStateB& m_entry;
  CTabStateB& m_table;
  EntryEdit m_mode;
  EditorClose m_close;
  std::wstring m_number;
  std::wstring m_short, m_mes;
  bool m_insLog = false, m_pulsar = false, m_disabl = false;
  int m_level = -1;
};

// What the node editors share: the closing scheme (every way out asks when something changed, a
// new node always; Yes stores, checks, writes and attaches a new node to its parent) around the
// node's own exchange, checks and write.
class NodeEditorLogic {
 public:
  virtual ~NodeEditorLogic() = default;
  void Changed() { m_close.Changed(); }
  bool IsNew() const { return m_mode == EntryEdit::New; }
  EditorEnd OnOK(DialogControls& controls, DialogBoxes& boxes);

 protected:
  explicit NodeEditorLogic(EntryEdit mode) : m_mode(mode) {}
  void Fill(DialogControls& controls);
  virtual void Exchange(DialogExchange& dx) = 0;
  // After a good exchange: false (the message shown) keeps the dialog open.
  virtual bool Check(DialogBoxes& boxes) = 0;
  // Writes the fields, marks the node and rewrites or creates its element; attaches a new one.
  virtual void Write() = 0;

  EntryEdit m_mode;
  EditorClose m_close;
};

// A dispatch point (EditPult). New: the point is the dialog's until OK, then the root's last child.
// The console mode picks what may change: 1 leaves the name, the idle check and the forced polling
// alone; 2 only the sound and blinking on new messages; 3 everything. It stores in every mode.
class EditPultLogic final : public NodeEditorLogic {
 public:
  EditPultLogic(CPunctB& point, int consoleMode);
  EditPultLogic(std::unique_ptr<CPunctB> point, int consoleMode);
  ~EditPultLogic() override;

  CPunctB& Point() const { return m_point; }
  void OnInitDialog(DialogControls& controls);

 private:
  void Exchange(DialogExchange& dx) override;
  bool Check(DialogBoxes& boxes) override;
  void Write() override;

  CPunctB& m_point;
  std::unique_ptr<CPunctB> m_owned;
  int m_consoleMode;
  std::wstring m_name;
  bool m_testMove, m_askLift, m_speak, m_avtoGGS;
};

// A house of a street (EditHouse). New: the house is the dialog's until OK, then the street's last
// child. The coordinates are read in the C locale.
class EditHouseLogic final : public NodeEditorLogic {
 public:
  static constexpr double kMaxLat = 89.999999, kMaxLong = 179.999999;

  explicit EditHouseLogic(CHomeB& house);
  explicit EditHouseLogic(std::unique_ptr<CHomeB> house);
  ~EditHouseLogic() override;

  CHomeB& House() const { return m_house; }
  void OnInitDialog(DialogControls& controls) { Fill(controls); }

 private:
  void Exchange(DialogExchange& dx) override;
  bool Check(DialogBoxes& boxes) override;
  void Write() override;

  CHomeB& m_house;
  std::unique_ptr<CHomeB> m_owned;
  std::wstring m_name;
  double m_lat, m_long;
};

// A lift group of a panel (CEditGroup). New: the group is the dialog's until OK, then the last of
// its parent group's subgroups (the point's container for a top-level group).
class EditGroupLogic final : public NodeEditorLogic {
 public:
  explicit EditGroupLogic(CGroupB& group);
  explicit EditGroupLogic(std::unique_ptr<CGroupB> group);
  ~EditGroupLogic() override;

  CGroupB& Group() const { return m_group; }
  void OnInitDialog(DialogControls& controls) { Fill(controls); }
  // A click on "Не показывать границу группы" or "Прозрачный фон группы": checking one clears
  // the other.
  void OnBorderClicked(DialogControls& controls, int control);

 private:
  void Exchange(DialogExchange& dx) override;
  bool Check(DialogBoxes&) override { return true; }
  void Write() override;

  CGroupB& m_group;
  std::unique_ptr<CGroupB> m_owned;
  std::wstring m_name;
  bool m_noNewError, m_noBorder, m_transparent, m_decor;
};

// A service key (CEditKey): OK and the close box store the fields into the key when something
// changed, without a question; Cancel never stores. Filing the key, its modified flag and its
// element are the key list's.
class EditKeyLogic {
 public:
  // The key's parent is the root's key table.
  explicit EditKeyLogic(CKeyB& key);

  void OnInitDialog(DialogControls& controls);
  void Changed() { m_close.Changed(); }
  EditorEnd OnOK(DialogControls& controls, DialogBoxes& boxes);

 private:
  void Exchange(DialogExchange& dx);

  CKeyB& m_key;
  EditorClose m_close;
  std::int32_t m_level, m_number, m_prefix;
  std::wstring m_owner, m_comm;
};

// One required name (EditNode): trimmed; empty is refused with 33369. The caller checks repeats.
class EditNodeLogic {
 public:
  EditNodeLogic(std::wstring caption, std::wstring value)
      : m_caption(std::move(caption)), m_value(std::move(value)) {}

  const std::wstring& Caption() const { return m_caption; }
  const std::wstring& Value() const { return m_value; }
  void OnInitDialog(DialogControls& controls);
  // OK: the text read, or Stay with the message shown.
  EditorEnd OnOK(DialogControls& controls, DialogBoxes& boxes);

 private:
  std::wstring m_caption;
  std::wstring m_value;
};

// Reads or fills; on a failed read the message is shown and the field focused. True when it went.
bool RunExchange(DialogControls& controls, DialogBoxes& boxes, bool saving,
                 const std::function<void(DialogExchange&)>& exchange);

}  // namespace vexo
