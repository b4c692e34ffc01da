#pragma once
// The rights tables of a user (one column per lift group) and of a lift group (one column per
// user who is not an administrator), 23 rows of access and rights edited cell by cell. Enter, Esc
// and the close box all take the saving road: unchanged ends with 2 unasked, changed asks
// "Сохранить ?". The windows remember their placement and column widths in the profile's "Param"
// section. The headers wrap long names over a taller row. GUI thread.
#include <QDialog>
#include <QHeaderView>
#include <set>

#include "console/users/UserBoxes.h"
#include "console/users/widgets/RightsLists.h"

class CTabUserDisp;
class CUserDisp;
class CGroupDisp;

namespace vexo {
class AppProfile;
}

// A header whose owner-drawn sections wrap their text; 54/20 of the usual height.
class CHeaderRights : public QHeaderView {
  Q_OBJECT
 public:
  explicit CHeaderRights(QWidget* parent = nullptr);
  void SetOwnerDrawn(std::set<int> sections) { m_ownerDrawn = std::move(sections); }
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  std::set<int> m_ownerDrawn;
};

class CHeaderRightGroups final : public CHeaderRights {
 public:
  using CHeaderRights::CHeaderRights;
};
class CHeaderRightUsers final : public CHeaderRights {
 public:
  using CHeaderRights::CHeaderRights;
};

class RightsDialog : public QDialog {
  Q_OBJECT
 public:
  RightsList* List() const { return m_list; }
  void OnOK();

 protected:
  RightsDialog(RightsList* list, CHeaderRights* header, vexo::UserBoxes& boxes, vexo::AppProfile& profile,
               const wchar_t* placementEntry, const wchar_t* widthsEntry, QWidget* parent);
  // Columns after the names column: their titles and the data column count.
  void Build(const std::wstring& caption, const QStringList& titles, bool namesLast);
  virtual bool Save() = 0;
  void accept() override { OnOK(); }
  void reject() override { OnOK(); }
  void done(int result) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  int DataColumns() const { return m_dataColumns; }
  RightsList* m_list;

 private:
  vexo::UserBoxes& m_boxes;
  vexo::AppProfile& m_profile;
  const wchar_t* m_placementEntry;
  const wchar_t* m_widthsEntry;
  int m_dataColumns = 0;
  QSize m_client;
};

class CDialRightGroups final : public RightsDialog {
  Q_OBJECT
 public:
  CDialRightGroups(CUserDisp& user, const CTabUserDisp& table, bool plainMarks, vexo::UserBoxes& boxes,
                   vexo::AppProfile& profile, QWidget* parent = nullptr);

 private:
  bool Save() override;
  CUserDisp& m_user;
  std::vector<CGroupDisp*> m_groups;
};

class CDialRightUsers final : public RightsDialog {
  Q_OBJECT
 public:
  CDialRightUsers(const CGroupDisp& group, const CTabUserDisp& table, bool plainMarks, vexo::UserBoxes& boxes,
                  vexo::AppProfile& profile, QWidget* parent = nullptr);

 private:
  bool Save() override;
  int m_number;
  std::vector<CUserDisp*> m_users;
};
