#pragma once
// Finding a lift by the address the dispatch server knows its unit by: its address in the data
// network, its description index at the support service, or its identifier on a direct
// connection. The dialog's rules over its controls and the search; the values outlive the dialog,
// so that the next opening shows the last search. Qt-free; GUI thread.
#include <cstdint>
#include <vector>

#include "console/config/DialogExchange.h"

class CLift;
class CRoot;

namespace vexo {

struct FindLiftValues {
  int source = 0;  // index into the dialog's list of sources
  std::int32_t subNet = -1, um = 0, slot = 0, addr = 0;
  std::int32_t index = 0;  // the unit's description index at the support service
  std::int32_t ident = 0;  // the unit's identifier on a direct connection
  bool operator==(const FindLiftValues&) const = default;
};
// The program's one store of the dialog's values.
FindLiftValues& FindLiftStore();

// The controls a source kind shows, besides the common ones.
class FindLiftControls : public DialogControls {
 public:
  virtual void Show(int control, bool shown) = 0;
};

class FindLiftDialog {
 public:
  static constexpr int kSource = 1020;
  static constexpr int kSubNet = 1000, kUm = 1006, kSlot = 1008, kAddr = 1010;
  static constexpr int kIndex = 1005, kIdent = 1049;
  // The groups and labels of each kind.
  static constexpr int kNetGroup = 1021, kSupportGroup = 1022, kDirectGroup = 1050;
  static constexpr int kSubNetLabel = 1007, kUmLabel = 1009, kSlotLabel = 1011, kAddrLabel = 1013,
                       kIdentLabel = 1052;

  // kinds: the root's connection kinds in their order (1 data network, 2 support service,
  // 3 direct); a kind of no other value has no entry in the list.
  explicit FindLiftDialog(const std::vector<int>& kinds, FindLiftValues& store = FindLiftStore());
  explicit FindLiftDialog(const CRoot& root, FindLiftValues& store = FindLiftStore());

  // The list's entries: the string ids, one per kind.
  const std::vector<std::uint32_t>& SourceTexts() const { return m_texts; }
  // The kind at a list index; 0 for none.
  int KindAt(int index) const;
  int Kind() const { return KindAt(m_store.source); }

  // Selects the stored source and shows its controls with their values.
  void Init(FindLiftControls& controls);
  // The list's selection changed.
  void OnSourceChange(FindLiftControls& controls);
  // Reads and checks the selected kind's fields; false keeps the dialog open.
  bool OnOk(FindLiftControls& controls, DialogBoxes& boxes);

  const FindLiftValues& Values() const { return m_store; }

 private:
  void ShowKind(FindLiftControls& controls, int kind);
  void Fill(FindLiftControls& controls);

  std::vector<int> m_kinds;
  std::vector<std::uint32_t> m_texts;
  FindLiftValues& m_store;
};

// The lift the values address under the kind, or null.
CLift* FindLift(const CRoot& root, int kind, const FindLiftValues& values);

}  // namespace vexo
