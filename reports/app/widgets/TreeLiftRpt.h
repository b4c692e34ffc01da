#pragma once
// The check-box tree of the lift park that every report dialog chooses its lifts in: dispatch
// points in the structure's order, their streets, houses and lifts sorted by text. A click that
// changes an item's box gives every item below it the same state; the items above are left as
// they are. The space key changes nothing, so boxes change only by the mouse. The tree keeps the
// park's nodes as its items' data: it is filled again whenever the park may have changed.
// GUI thread.
#include <QTreeWidget>

#include <map>

class CLiftB;
class CNodeB;
class CRootB;

namespace vexo::tavrin {

class CTreeLiftRpt : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CTreeLiftRpt(QWidget* parent = nullptr);

  // The park's items, all unchecked; true.
  virtual bool Fill(CRootB& root);
  void CheckAll() { SetAll(Qt::Checked); }
  void UncheckAll() { SetAll(Qt::Unchecked); }

  bool IsChecked(const CLiftB& lift) const;
  QTreeWidgetItem* ItemOf(const CNodeB& node) const;
  CNodeB* NodeOf(const QTreeWidgetItem* item) const;
  // Where the item's check box is drawn.
  QRect CheckRect(const QTreeWidgetItem* item) const;
  // "Name - ID".
  static QString LiftText(const CLiftB& lift);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void SetAll(Qt::CheckState state);
  // The item under the left button and its state when it went down.
  QTreeWidgetItem* m_pressed = nullptr;
  Qt::CheckState m_pressedState = Qt::Unchecked;
  std::map<const CNodeB*, QTreeWidgetItem*> m_items;
};

// The idle-lift report's tree: double clicks do nothing, and a lift's item may carry the mark of
// excluded days.
class CTreeLiftIdle : public CTreeLiftRpt {
  Q_OBJECT
 public:
  using CTreeLiftRpt::CTreeLiftRpt;
  // "*Name - ID" while the lift has excluded days, else "Name - ID".
  void MarkExcluded(const CLiftB& lift, bool excluded);

 signals:
  // A right click on a lift's item, which it also selected.
  void LiftRightClicked(CLiftB* lift);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  bool m_eatRelease = false;  // the release that ends a double click
};

}  // namespace vexo::tavrin
