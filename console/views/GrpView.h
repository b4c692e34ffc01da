#pragma once
// The group view: the lift groups of the current dispatch point as coloured panels, nested, with
// their background pictures and their members' lifts at their own places. Outside work mode the
// operator lays the map out with the mouse and the keys (moves and sizes the selected group,
// drags members, marks them with a band to align, spread, move or remove them) and drops lifts,
// houses and streets from the address tree. The arithmetic is GroupEdit's; this widget turns
// events into it, paints, and draws its drag frames as an overlay over the view's image. It
// registers itself as the group view while it lives. GUI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/model/GroupB.h"
#include "console/model/PunctB.h"
#include "console/views/Editors.h"
#include "console/views/GroupEdit.h"
#include "console/views/LiftViewWidget.h"
#include "console/views/ViewHost.h"

class CHome;
class CStreet;

namespace vexo {
struct PictureEnv;
}

namespace vexo::views {

// What the group view asks of the console besides the lift views' parts: its boxes, the picture
// file and lift-size dialogs, the address tree's lift images, the user's rights and the pictures'
// folders. The console gives the real ones; tests give recording doubles.
class GroupViewPorts {
 public:
  virtual ~GroupViewPorts() = default;
  virtual bool AskYesNo(const std::wstring& text, QWidget* parent) = 0;
  virtual void Exclamation(const std::wstring& text, QWidget* parent) = 0;
  // A background picture file (title 34295, filter 34294, from the data folder); none when
  // cancelled.
  virtual std::optional<std::wstring> ChoosePicture(QWidget* parent) = 0;
  // The lift picture size dialog (each side 12 to 128); none when cancelled.
  virtual std::optional<LiftGroupSize> SizeLift(LiftGroupSize size, QWidget* parent) = 0;
  // Whether the address tree is open, and the renewal of a lift's image in it.
  virtual bool TreeOpen() const = 0;
  virtual void SetLiftImage(CLift& lift) = 0;
  // Whether the console runs under a named profile.
  virtual bool NamedProfile() const = 0;
  // Whether the lift's rights share a bit with the user's mask of the right code.
  virtual bool Holds(const CLift& lift, int code) const = 0;
  // Where the groups' pictures are found; null: pictures are not loaded.
  virtual const PictureEnv* Pictures() const = 0;
};

// The lift picture size dialog on Qt.
std::optional<LiftGroupSize> RunSizeLift(LiftGroupSize size, QWidget* parent);

class CGrpView : public LiftViewWidget, public IGroupDrop {
 public:
  struct Parts : LiftViewParts {
    IEditors* editors = nullptr;      // none: the editors answer no
    GroupViewPorts* ports = nullptr;  // required
  };
  explicit CGrpView(const Parts& parts, QWidget* parent = nullptr);
  ~CGrpView() override;

  void OnInitialUpdate() override;
  void RelayoutView(bool repaint) override;
  void OnDraw(QPainter& p) override;
  bool OnCommand(int command) override;
  bool IsCommandEnabled(int command) const override;
  CLift* HitLift(const QPoint& pos, PanelRect* rect = nullptr) const override;
  std::wstring ToolTipAt(const QPoint& pos) override;

  PanelRect GetLiftRect(const CLift& lift) const override;
  void UpdateTitle() override;
  // The relayout broadcast: the pictures' contexts are made afresh.
  void Relayout() override;
  using LiftViewWidget::DrawLift;
  // A lift in no group of the point is not drawn.
  void DrawLift(CLift* lift, QPainter* dc) override;
  bool IsHighlighted(const CLift& lift) const override;
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

  // IGroupDrop
  void SetDropStreet(CStreet* street) override;
  void SetDropHome(CHome* home) override;
  void SetDropLift(CLift* lift) override;
  bool HasPendingDrop() const override;
  void CancelDrop() override;

  CGroupB* GroupAt(int x, int y) const;
  CLiftInGroup* MemberAt(int x, int y, GroupRect* rect = nullptr) const;
  int HitTestSelected(int x, int y) const;
  void SelectGroup(CGroupB* group);
  // The point's groups rebuilt for the client area; whether they fit.
  bool AutoFormGroups(bool inLine);

  CGroupB* SelectedGroup() const { return m_pSelGroup; }
  CLiftInGroup* CurrentMember() const { return m_pCurMember; }
  std::int32_t GridStep() const { return m_nGridStep; }
  grp::Cell CellSize() const { return m_sizeCell; }
  // The frames of a drag now over the image.
  const std::vector<QRect>& FocusFrames() const { return m_frames; }
  bool m_bFocusShown = false;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool Prints() const override { return true; }

 private:
  CPunct* Point() const;
  CGroupVector* TopGroups() const;
  // The lift's member in the point's groups; the one DrawLift found while it draws that lift.
  CLiftInGroup* FindMember(const CLift& lift) const;
  void DrawGroup(CGroupB& group, QPainter& p);
  void DrawGroupGrid(const GroupRect& r, QPainter& p);
  void OnLeftDown(const QPoint& pos);
  void OnRightDown(const QPoint& pos, const QPoint& screen);
  void OnMove(const QPoint& pos);
  void OnLeftUp(const QPoint& pos);
  void OnPanelMenu(bool tabHit, const QPoint& screen);
  void HitTabs(const QPoint& pos);
  void PickMember(CLiftInGroup* member, CGroupB* group);
  // The frames now shown are replaced by these (none erases them).
  void ShowFrames(std::vector<QRect> frames);
  std::vector<QRect> MarkedFrames(std::int32_t dx, std::int32_t dy) const;
  void UpdateCursor(const QPoint& pos);
  void EndMoveMarked();
  void ResetEditing();
  void Save(CNodeB& node);
  void Drop(const QPoint& pos);
  void ArmDrop();
  bool DropArmed() const;
  void NewGroup(bool sub);
  void DeleteGroup();
  void RemoveLift(CLift& lift);
  void RemoveMarked();
  void ChangePicture(bool none);
  void ChangeSize();
  void ChooseGroupColour(bool panel);
  void RunLiftCommand(int command);

  IEditors* m_editors;
  GroupViewPorts& m_ports;
  grp::Cell m_sizeCell;
  QPoint m_ptPress;
  CGroupB* m_pSelGroup = nullptr;
  CLiftInGroup* m_pCurMember = nullptr;
  std::int32_t m_nGridStep = 1;
  // Editing state.
  bool m_bShift = false, m_bCtrl = false;
  QPoint m_ptLast, m_ptAnchor, m_ptGrab;
  CLift* m_pDropLift = nullptr;
  CHome* m_pDropHome = nullptr;
  CStreet* m_pDropStreet = nullptr;
  bool m_bGroupEdit = false, m_bMemberDrag = false, m_bBand = false, m_bMoveMarked = false;
  bool m_bMoveStarted = false;
  int m_nEditKind = 0;
  GroupRect m_rcMembers, m_rcMarked, m_rcBand;
  std::vector<QRect> m_frames;
  bool m_filtering = false;
  struct Drawn {
    const CLift* lift = nullptr;
    CLiftInGroup* member = nullptr;
  } m_drawn;  // only while DrawLift paints
};

}  // namespace vexo::views
