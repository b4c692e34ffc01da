#pragma once
// The block view: the current dispatch point by its communication equipment, one rounded block
// per slot of its line controllers and in each block the slot's lifts and intercom-only devices,
// placed by their address on the slot. It draws into its own image, paints the image in its paint
// event, and handles the mouse, the arrow keys, Enter, the shared lift commands and the fault
// tooltips of the intercom-only devices. A frame hosts it with a LiftViewHost; it registers itself
// as the block view while it lives. GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "console/views/BlockGrid.h"
#include "console/views/LiftViewWidget.h"
#include "console/views/TabGrid.h"

namespace vexo::views {

// What only the block view asks of the console: the intercom-only devices' alarm and loudspeaker.
class BlockActions {
 public:
  virtual ~BlockActions() = default;
  // Takes the device off the alarm list; true when it is no longer listed.
  virtual bool DropAlarm(CLift& lift, bool force) = 0;
  // Switches the device's loudspeaker link off (the root's OffGGS).
  virtual bool OffGGS(CLift& lift) = 0;
  // The application's block colour for a slot without one of its own (RGB, red in the low byte).
  virtual std::uint32_t DefaultBlockColour() const = 0;
  // A yes/no question with the question icon; true for Yes.
  virtual bool AskYesNo(const std::wstring& text, QWidget* parent) = 0;
  // An operator event into the journal through the application.
  virtual void SendOperatorEvent(std::uint32_t kind, std::uint32_t code, const std::wstring& text) = 0;
};

// Smooth shut-down of every lift of the current device's line controller slot.
inline constexpr int kCmdSlotGradOff = 152;

inline constexpr std::uint32_t kDefaultBlockColour = 0xF0FBFF;  // RGB(0xFF, 0xFB, 0xF0)

class CBlkView : public LiftViewWidget {
 public:
  struct Parts : LiftViewParts {      // the view takes the block slot of the registry
    BlockActions* actions = nullptr;  // none: the default colour, and no drop or switch-off
  };
  explicit CBlkView(const Parts& parts, QWidget* parent = nullptr);

  void RelayoutView(bool repaint) override;
  void OnDraw(QPainter& p) override;
  bool OnCommand(int command) override;
  bool IsCommandEnabled(int command) const override;
  // The device under the point (its cell less the margin), or null.
  CLift* HitLift(const QPoint& pos, PanelRect* rect = nullptr) const override;
  std::wstring ToolTipAt(const QPoint& pos) override;
  // The point's slots in block order.
  const std::vector<CSlot*>& Blocks() const { return m_blocks; }

  PanelRect GetLiftRect(const CLift& lift) const override;
  void UpdateTitle() override;

  std::int32_t m_nBlockWidth = 0;
  std::int32_t m_nBlockHeight = 0;
  std::int32_t m_nCols = 0;
  std::int32_t m_nRows = 0;
  std::int32_t m_nBlockCols = kBlockCols;
  std::int32_t m_nBlockRows = kBlockRows;

 protected:
  void OnRightButton(CLift* lift, const QPoint& pos, const QPoint& screen) override;
  void OnDoubleClick(CLift& lift) override;
  void OnEnter() override;
  bool WalksByArrows() const override { return true; }
  bool Prints() const override { return true; }

 private:
  void CollectBlocks();
  std::int32_t BlockOf(const CLift& lift) const;
  // The intercom-only device's own menu: what the mode offers, then the command chosen.
  void ShowIntercomMenu(const QPoint& screen);
  void GradOffSlot();
  // Bit 4 of fault byte 0 of the device's slot: its loudspeaker link is on.
  static bool SpeakerOn(const CLift& lift);

  BlockActions* m_actions;
  BlockGrid m_grid;
  std::vector<CSlot*> m_blocks;
};

}  // namespace vexo::views
