#pragma once
// The list of the window of unviewed faults: one column "Адрес" of 300 pixels without a header,
// one row per lift of the alarm list with the lift's state picture (16 or 32 pixels, by the big
// panel option) and its text, the lift kept as the row's data. The alarm list reaches it under
// "LockErrDlg" through INewErrList. GUI thread only.
#include <QTreeWidget>
#include <cstdint>
#include <functional>

#include "console/model/AlarmList.h"

class CLift;

class CListNewErr : public QTreeWidget, public INewErrList {
  Q_OBJECT

 public:
  static constexpr int kColumnWidth = 300;
  // The picture of an icon resource at a size.
  using Pictures = std::function<QPixmap(std::int32_t resource, QSize size)>;

  explicit CListNewErr(QWidget* parent = nullptr);

  // Takes the owner's close (what Close does), sets the column and the picture size and fills
  // one row per listed lift.
  void Init(std::function<void()> closeOwner, const CAlarmList& alarms, bool bigIcons, Pictures pictures);

  // The row's lift; null when the row has lost it or there is no such row.
  CLift* LiftAt(int row) const;
  void DeleteRow(int row);
  int IconSize() const { return m_iconSize; }

  // INewErrList
  void UpdateLift(CLift& lift) override;
  bool DeleteLift(const CLift& lift) override;
  int GetItemCount() const override { return topLevelItemCount(); }
  void Close() override;

 private:
  int RowOf(const CLift& lift) const;
  void Show(QTreeWidgetItem& item, CLift& lift);

  std::function<void()> m_closeOwner;
  Pictures m_pictures;
  int m_iconSize = 16;
};
