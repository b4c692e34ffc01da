#pragma once
// The list of the window of unviewed faults: one column "Адрес" of 300 pixels without a header,
// one row per lift of the alarm list with the icon of the lift's alarm kind (16 or 32 pixels, by
// the big panel option) and its text, the lift kept as the row's data, most urgent kinds first.
// A double click opens the lift's control window; the context menu takes rows off, one by one, by
// kind or all. The alarm list reaches it under "LockErrDlg" through INewErrList. GUI thread only.
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "console/config/NewErrRows.h"
#include "console/model/AlarmList.h"
#include "console/model/Lift.h"

class QMenu;

class CListNewErr : public QTreeWidget, public INewErrList {
  Q_OBJECT

 public:
  static constexpr int kColumnWidth = 300;
  // The picture of an icon resource at a size.
  using Pictures = std::function<QPixmap(std::int32_t resource, QSize size)>;
  // Shows the context menu at a screen point (tests answer it themselves).
  using ShowMenu = std::function<void(QMenu& menu, const QPoint& global)>;

  explicit CListNewErr(QWidget* parent = nullptr);
  ~CListNewErr() override;

  // Takes the owner's close (what Close does) and what the list reaches outside, sets the column
  // and the kinds' pictures and fills one row per listed lift, in order.
  void Init(std::function<void()> closeOwner, CAlarmList& alarms, bool bigIcons, Pictures pictures,
            vexo::INewErrListActions* actions = nullptr);
  void SetShowMenu(ShowMenu show) { m_showMenu = std::move(show); }

  // The row's lift; null when the row has lost it or there is no such row.
  CLift* LiftAt(int row) const;
  // The row's image: its alarm kind's, -1 for none.
  int ImageAt(int row) const;
  void DeleteRow(int row);
  int IconSize() const { return m_iconSize; }
  // The image remembered by the last right click on a single row.
  int SimilarImage() const { return m_similarImage; }

  // The menu of the current selection; each action's data is its command id.
  void BuildMenu(QMenu& menu);
  // Runs a command of the menu. The list may be gone when it returns.
  void RunCommand(std::uint32_t command);
  // What the last double click did.
  vexo::NewErrClick LastClick() const { return m_lastClick; }

  // INewErrList
  void UpdateLift(CLift& lift) override;
  bool DeleteLift(const CLift& lift) override;
  int GetItemCount() const override { return topLevelItemCount(); }
  void Close() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class Rows;
  class Item;

  int RowOf(const CLift& lift) const;
  void Show(Item& item, CLift& lift, bool withText);
  void SortRows();
  // Moves the row whose key changed where a stable sort of the rows would put it.
  void Place(int row);
  // Re-reads every row's key and sorts the rows whole if one changed.
  void ResortChanged();
  // The first row that the item sorts before (the count when none), and the first it does not
  // sort after.
  int UpperBound(const QTreeWidgetItem& item) const;
  int LowerBound(const QTreeWidgetItem& item) const;

  std::function<void()> m_closeOwner;
  CAlarmList* m_alarms = nullptr;
  vexo::INewErrListActions* m_actions = nullptr;
  ShowMenu m_showMenu;
  std::array<QIcon, CLift::kKindCount> m_kindIcons;
  int m_iconSize = 16;
  int m_similarImage = -1;
  bool m_closed = false;
  vexo::NewErrClick m_lastClick = vexo::NewErrClick::kDefault;
  QHash<const CLift*, Item*> m_items;
  // Alarms came since the keys were last read from every lift.
  bool m_updated = false;
  QTimer m_resort;
};
