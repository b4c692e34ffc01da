#pragma once
// The list of a lift's check points: one row per record with its kind text and time, the last
// record read on top; the operator marks, unmarks and deletes rows. Nothing goes back to the
// server.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTreeWidget>

#include "console/views/CheckPoints.h"

namespace vexo::views {

class CRecordsList : public QTreeWidget {
 public:
  static constexpr int kCmdMarkOld = 12008;
  static constexpr int kCmdMark = 12011;
  static constexpr int kCmdUnmark = 12009;
  static constexpr int kCmdDelete = 12007;

  struct MenuItem {
    int command;
    std::wstring text;
  };
  // Shows the popup at the screen point and gives the command picked, 0 for none.
  using Popup = std::function<int(const std::vector<MenuItem>& items, const QPoint& at)>;

  explicit CRecordsList(QWidget* parent = nullptr);

  // Reads the lift's records and shows them; false only when the server refused the selection.
  bool LoadCheckPoints(ICheckPointSource& source, std::int32_t lift, const OleDate& now);

  TCheckPointRecord* RecordAt(int row) const;
  // The record of the first selected row, or null.
  TCheckPointRecord* FirstSelected() const;
  // -1 none, else the row's picture.
  int PictureAt(int row) const;

  // The popup's items for the row at the selection mark; empty without one.
  std::vector<MenuItem> PopupItems() const;
  void Command(int command);
  // Toggles the mark of the record of the row.
  void ToggleMarkAt(QTreeWidgetItem* item);
  // Every row's record freed and the rows deleted.
  void Clear();

  void SetPopup(Popup popup) { m_popup = std::move(popup); }
  // Told after a key has moved the selection.
  std::function<void()> onKey;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowPicture(QTreeWidgetItem* item);
  std::vector<QTreeWidgetItem*> SelectedBottomUp() const;

  std::map<QTreeWidgetItem*, std::unique_ptr<TCheckPointRecord>> m_records;
  Popup m_popup;
};

}  // namespace vexo::views
