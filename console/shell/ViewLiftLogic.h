#pragma once
// What the lift display mode dialog decides, without its window: the mode and the two-columns
// flag it opens with, the radio button of each mode, and on OK the thread message to the
// application and the point's new settings. GUI thread.
#include <cstdint>

class CPunctB;

namespace vexo {

class IMessageSink;

// The application switches the point's lift views: wParam the current kind, lParam the new one.
inline constexpr std::uint32_t kMsgViewKind = 32845;

class ViewLiftLogic {
 public:
  // The mode read as the views read it: panels count as ordered streets on a point whose lifts
  // are numbered.
  explicit ViewLiftLogic(const CPunctB& point);

  static int RadioOfMode(int mode);   // 0 for a mode without a button
  static int ModeOfRadio(int radio);  // 0 for another control

  int Mode() const { return m_mode; }
  bool TwoCol() const { return m_twoCol; }
  bool PanelsEnabled() const { return !m_noPanels; }
  bool TwoColEnabled() const { return m_mode == 6; }

  void ChooseMode(int mode) { m_mode = mode; }
  void SetTwoCol(bool twoCol) { m_twoCol = twoCol; }

  // OK: a new mode posts 32845 (current, chosen); the same mode 6 with a new flag posts 34299
  // (old, new). Either way the point takes the mode and the flag, is marked modified and writes
  // its element. True when something changed.
  bool Apply(CPunctB& point, IMessageSink& application) const;

 private:
  int m_mode;
  bool m_twoCol;
  bool m_noPanels;
};

}  // namespace vexo
