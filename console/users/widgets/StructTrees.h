#pragma once
// The two trees over a pruned copy of the structure: CTreeGroupStruct, the lifts in a lift group
// or outside it, whose context menu moves a lift, house, street or point in or out of the group,
// with its window CGroupStruct; and CTreeUserStruct, the lifts a user reaches, whose double click
// on a lift hands it to the hosting dialog. GUI thread.
#include <QDialog>
#include <QTreeWidget>
#include <functional>

#include "console/shell/SmallDialogLogic.h"
#include "console/users/LiftAccess.h"
#include "console/users/UserBoxes.h"

class CGroupDisp;
class CRootB;
class CTabUserDisp;

namespace vexo::access {

// Items of the copy; the copy stays with the tree, so the items may point into it.
class StructTree : public QTreeWidget {
  Q_OBJECT
 public:
  explicit StructTree(QWidget* parent = nullptr);
  // The kind of the item's node; 0 for none.
  static int KindOf(const QTreeWidgetItem* item);
  const LiftCopy* LiftOf(const QTreeWidgetItem* item) const;

 protected:
  void Fill(StructCopy copy);
  const void* NodeOf(const QTreeWidgetItem* item) const;
  StructCopy m_copy;
};

class CTreeGroupStruct final : public StructTree {
  Q_OBJECT
 public:
  CTreeGroupStruct(CRootB& structure, UserBoxes& boxes, QWidget* parent = nullptr);
  void Fill(const CGroupDisp& group, bool members);
  // The remembered node's command (2924, 2925, 2931 to 2936); nothing when its kind is not the
  // command's.
  void OnCommand(int command);
  // The menu of the item at the point: one command, or none on empty space. Returns the command.
  int MenuAt(const QPoint& pos);
  // Tests pick the command instead of a running menu.
  std::function<int(QMenu&, const QPoint&)> m_runMenu;

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  CRootB& m_structure;
  UserBoxes& m_boxes;
  int m_number = 0;
  bool m_members = true;
  QTreeWidgetItem* m_remembered = nullptr;
};

class CGroupStruct final : public QDialog {
  Q_OBJECT
 public:
  CGroupStruct(CRootB& structure, const CGroupDisp& group, bool members, UserBoxes& boxes,
               QWidget* parent = nullptr);
  CTreeGroupStruct* Tree() const { return m_tree; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  CTreeGroupStruct* m_tree;
};

// Message posted to the host when a lift is double-clicked; lParam the structure's lift.
inline constexpr int kMsgLiftChosen = 0x8014;

class CTreeUserStruct final : public StructTree, public vexo::IUserStructTree {
  Q_OBJECT
 public:
  using Post = std::function<void(int message, std::intptr_t lParam)>;
  CTreeUserStruct(const CRootB& structure, const CTabUserDisp& users, UserLiftsMode mode,
                  const Chosen& chosen, Post post, QWidget* parent = nullptr);
  // The named user's lifts; an unknown name leaves the tree empty.
  void Init(const std::wstring& user, const std::wstring& group) override;
  // The caret item's node and its kind (4: lift); kind 0 without a caret item.
  std::pair<const void*, int> GetSelectedLift() const;
  const LiftCopy* Remembered() const { return m_remembered; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  const CRootB& m_structure;
  const CTabUserDisp& m_users;
  UserLiftsMode m_mode;
  Chosen m_chosen;
  Post m_post;
  const LiftCopy* m_remembered = nullptr;
};

}  // namespace vexo::access
