#pragma once
// The list of a lift's intercom devices: one row per entry of the lift's terminal device table in
// ascending address (address, short name, full name). It edits the table directly: Insert, Delete
// and Enter or a double click insert, delete and change one entry through the one-entry editor;
// the context menu also copies the whole table to the clipboard, pastes it back and clears it.
// Rows of devices that the unit did not report stand on light yellow. The table's owner fills the
// list after it set the table and repaints it after it changed the marks. GUI thread only.
#include <functional>
#include <vector>

#include <QTableWidget>

class CTabTermDevB;
class CTermDevB;
class QMenu;

namespace vexo {
class IEntryEditors;
}

class CListIntercom final : public QTableWidget {
  Q_OBJECT

 public:
  // A Yes/No question with the question icon: true on Yes.
  using Ask = std::function<bool(const QString& text)>;
  // Shows the context menu at a screen point (tests answer it themselves).
  using ShowMenu = std::function<void(QMenu& menu, const QPoint& global)>;

  explicit CListIntercom(QWidget* parent = nullptr);

  // The table and the editors outlive the list.
  void Attach(CTabTermDevB& table, vexo::IEntryEditors& editors);
  void SetAsk(Ask ask) { m_ask = std::move(ask); }
  void SetShowMenu(ShowMenu show) { m_showMenu = std::move(show); }

  // Empties the list and puts one row per entry; false when a row could not be put.
  bool Fill();
  // The menu for a click at the viewport point: each action's data is its command id.
  void BuildMenu(QMenu& menu, const QPoint& point) const;
  // Runs the command of that id (the menu's actions do).
  void RunCommand(int id);
  // The entry of the row, or null.
  CTermDevB* EntryAt(int row) const;

  static QColor UnreportedColor();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnInsert();
  void OnChange();
  void OnDelete();
  void OnCopy();
  void OnPaste();
  void OnClear();
  int FirstSelectedRow() const;

  CTabTermDevB* m_table = nullptr;
  vexo::IEntryEditors* m_editors = nullptr;
  Ask m_ask;
  ShowMenu m_showMenu;
};
