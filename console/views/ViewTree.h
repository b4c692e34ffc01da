#pragma once
// The address tree: the whole lift park as a tree of dispatch points, streets, houses and lifts.
// The operator picks the current point and lift here, arms the group view's drop, finishes the
// pending moves of the structure commands and prints the address list. The tree reads the working
// root directly; each node keeps its item's handle and each item its node. GUI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include <QIcon>
#include <QTreeWidget>

#include "console/model/PanelLayout.h"
#include "console/shell/ShellPorts.h"
#include "console/views/ViewFrame.h"
#include "console/views/ViewHost.h"
#include "platform/time/OleDate.h"

class CHome;
class CLift;
class CNodeB;
class CPunct;
class CRoot;
class CStreet;
class QPrinter;

class CViewTree : public QTreeWidget, public vexo::ITreeView, public IAddressTree {
 public:
  // Commands of the keys and of the menu beside the items (their work is the structure commands').
  static constexpr int kCmdChangeNode = 32772;
  static constexpr int kCmdChangeLift = 32773;
  static constexpr int kCmdInsertNode = 32774;
  static constexpr int kCmdInsertLift = 32775;
  static constexpr int kCmdDeleteNode = 32776;
  static constexpr int kCmdInsertPunct = 141;
  static constexpr int kCmdInsertKorvane = 2912;

  struct Parts {
    CRoot* root = nullptr;
    vexo::IViewHost* host = nullptr;
    vexo::ITreeCommands* commands = nullptr;
    vexo::ILiftTools* tools = nullptr;
    vexo::IMenuRunner* menus = nullptr;
    const vexo::IStatePictures* pictures = nullptr;
    vexo::ViewRegistry* registry = nullptr;  // may be null: the view is then not registered
  };

  explicit CViewTree(Parts parts, QWidget* parent = nullptr);
  ~CViewTree() override;

  // The images, then the whole tree.
  void OnInitialUpdate();
  // Rebuilds every item from the structure; 0 when the old items could not be deleted.
  int FillTree();
  // A street, house or lift with everything below it, under the item.
  void InsertSubtree(CNodeB* node, std::uint32_t parentItem);
  // One item for the node: a last top-level one for a point, else sorted under the parent item.
  // Its handle; 0 when none was made.
  std::uint32_t InsertItem(CNodeB& node, std::uint32_t parentItem);
  // Deletes the item with everything below it; false when there is none.
  bool DeleteItem(std::uint32_t item);
  void SetItemText(std::uint32_t item, const std::wstring& text);
  int GetLiftImage(const CLift* lift) const;
  void SetLiftImage(CLift* lift);
  CNodeB* GetSelectedNode() const;
  void UpdateTitle();
  // The frame tells that the view became active (or not).
  void OnActivateView(bool activate);
  void CollapseItem(std::uint32_t item);
  void ExpandItem(std::uint32_t item);

  // Prints the address list, page by page; false when there is nothing to print.
  bool PrintAddressList(QPrinter& printer, bool preview = false);
  // The platform's print and print preview commands.
  void OnFilePrint();
  void OnFilePrintPreview();
  // The time the page headers show; the local time unless a test gives another.
  std::function<vexo::DateTimeParts()> m_now;

  // The item of a handle and back; null and 0 for none.
  QTreeWidgetItem* ItemOf(std::uint32_t handle) const;
  static std::uint32_t HandleOf(const QTreeWidgetItem* item);
  static CNodeB* NodeOf(const QTreeWidgetItem* item);

  // vexo::ITreeView
  void SortStreets(CPunct& point) override;
  void UpdateLiftImage(CLift& lift) override { SetLiftImage(&lift); }
  // IAddressTree
  std::uint32_t GetChildItem(std::uint32_t item) const override;
  std::uint32_t GetNextItem(std::uint32_t item) const override;
  CNodeB* GetItemNode(std::uint32_t item) const override;

  // The node waiting for its new place after a move command; cleared by every left press.
  CLift* m_pMoveLift = nullptr;
  CHome* m_pMoveHome = nullptr;
  CStreet* m_pMoveStreet = nullptr;
  // The node under the last context menu: one of them, or none after a click beside the items.
  CNodeB* m_pMenuPunct = nullptr;
  CStreet* m_pMenuStreet = nullptr;
  CHome* m_pMenuHome = nullptr;
  CLift* m_pMenuLift = nullptr;
  CLift* m_pLastLift = nullptr;
  int m_nLinesPerPage = 63;
  // Shows the move cursor while a move or a drop is pending; the move commands call it.
  void UpdateCursor();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void OnLButtonDown(const QPoint& point);
  void OnRButtonDown(const QPoint& point);
  void CancelDrop();
  // Where a new item goes among the parent item's children.
  enum class Place {
    kLast,
    kSorted,       // before the first child whose text sorts after it
    kSortedFresh,  // the same, in a parent whose every child came in sorted: found by halving
  };
  QTreeWidgetItem* NewItem(CNodeB& node, QTreeWidgetItem* parent, Place place);
  // Below the new item, every node of the subtree.
  void InsertChildren(CNodeB& node, QTreeWidgetItem* item);
  void ForgetItems(QTreeWidgetItem* item);
  bool InCurrentGroups(const CLift& lift) const;
  void ClearMenuNodes();

  Parts m_parts;
  vexo::views::ViewFrame m_frame;
  std::array<QIcon, 11> m_icons;
  std::uint32_t m_nextHandle = 1;
  std::unordered_map<std::uint32_t, QTreeWidgetItem*> m_items;
};
