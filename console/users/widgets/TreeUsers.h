#pragma once
// The users and rights administration tree (CTreeUsers) and its modal window DialTreeUsers
// ("Пользователи и группы лифтов"): the users, the lift groups they reach, their rights,
// profiles and alerts in one tree whose right-click menus change the users document in place.
// Closing the window lets every heir take over its source's rights and remembers the window's
// place. GUI thread.
#include <QDialog>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "console/shell/NotifyRule.h"
#include "console/users/TreeUsers.h"

class CLiftB;
class CRootB;
class CTabUserDisp;
class CUserDisp;
class QMenu;

namespace vexo {
class AppProfile;
}

// What the window needs from the console.
struct TreeUsersHost {
  CTabUserDisp* table = nullptr;
  CRootB* structure = nullptr;  // the console's structure: lift addresses, group lifts
  vexo::AppProfile* profile = nullptr;
  vexo::UserBoxes* boxes = nullptr;
  bool cloud = false;       // the console works through the cloud: no SMS, no SIP calls
  bool plainMarks = false;  // the rights tables mark with "X"
  // The user's lift view (the lift double-clicked in it, or null) and the notification window
  // (true when it ended with OK); the console's windows.
  std::function<CLiftB*(CUserDisp&, vexo::access::UserLiftsMode, const vexo::access::Chosen&, QWidget*)>
      userLifts;
  std::function<bool(vexo::IAlertRuleStore&, bool existing, bool readOnly, QWidget*)> notify;
  // Runs each dialog the commands open; none: modally. Tests drive them here.
  std::function<int(QDialog&)> run;
};

class CTreeUsers final : public QTreeWidget {
  Q_OBJECT
 public:
  CTreeUsers(const TreeUsersHost& host, QWidget* parent = nullptr);
  ~CTreeUsers() override;

  // The pictures, then the first fill.
  void Init();
  // Rebuilds every item from the document; the first visible item and the last right-clicked one
  // (or its parent) come back.
  void Fill();
  vexo::treeusers::Classified ClassifyItem(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* FindItem(int kind, const vexo::treeusers::Found& found) const;
  // The right click at a point of the viewport: the item there is selected and classified, and its
  // kind's menu is shown; its command runs.
  void OnRButtonUp(const QPoint& pos);
  void OnCommand(int command);
  const vexo::treeusers::TreeUsersRules& Rules() const { return m_rules; }
  // The menu's items as shown last: command (0 separator), text.
  const std::vector<vexo::treeusers::MenuEntry>& LastMenu() const { return m_lastMenu; }

  static QIcon Picture(int id);
  // Tests pick the command instead of a running menu; 0 picks none.
  std::function<int(QMenu&, const QPoint&)> m_runMenu;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  class Dialogs;
  std::vector<vexo::treeusers::ItemData> PathOf(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* ItemAt(const std::vector<int>& indexes) const;
  void Resort();

  TreeUsersHost m_host;
  std::unique_ptr<Dialogs> m_dialogs;
  vexo::treeusers::TreeUsersRules m_rules;
  std::vector<vexo::treeusers::Item> m_model;
  std::vector<vexo::treeusers::MenuEntry> m_lastMenu;
};

class DialTreeUsers final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTreeId = 1030;
  explicit DialTreeUsers(const TreeUsersHost& host, QWidget* parent = nullptr);
  CTreeUsers* Tree() const { return m_tree; }
  // The closing pass, then the place written, then the window ends.
  void done(int result) override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void OnInitDialog();
  TreeUsersHost m_host;
  CTreeUsers* m_tree = nullptr;
  bool m_closed = false;
};
