#pragma once
// The lists of the outputs (CListOut), the extra inputs (CListSostCustom) and the service keys
// (CKey) of the structure, with the extra inputs' dialog (CListCustomSost) and the service keys'
// dialog (CListKey). Each list edits its table directly through the one-entry editors: Insert,
// Delete and Enter or a double click insert, delete and change one entry; a right click on a row
// offers the three commands. GUI thread only.
#include <functional>
#include <vector>

#include <QDialog>
#include <QIcon>
#include <QTableWidget>

class CTabOutB;
class CTabStateB;
class CTabKeyB;
class COutB;
class CStateB;
class CKeyB;
class QMenu;
class QPushButton;

namespace vexo {
class IEntryEditors;
}

// What the three lists share: the columns, the keys and mouse, the question and the menu.
class CEntryListBase : public QTableWidget {
 public:
  // A Yes/No question with the question icon: true on Yes.
  using Ask = std::function<bool(const QString& text)>;
  // Shows the context menu at a screen point (tests answer it themselves).
  using ShowMenu = std::function<void(QMenu& menu, const QPoint& global)>;
  struct Column {
    QString header;
    int width;
  };

  void SetAsk(Ask ask) { m_ask = std::move(ask); }
  void SetShowMenu(ShowMenu show) { m_showMenu = std::move(show); }
  // Set flags show "X" instead of the check mark.
  void SetPlainMarks(bool plain) { m_plainMarks = plain; }

  // The menu for a click at the viewport point: empty beside the rows; each action's data is its
  // command id.
  void BuildMenu(QMenu& menu, const QPoint& point) const;
  // Runs the command of that id (the menu's actions and the dialogs' buttons do).
  void RunCommand(int id);

 protected:
  CEntryListBase(int insertId, int changeId, int deleteId, QWidget* parent);
  void SetColumns(const std::vector<Column>& columns);
  // Whether keys and mouse may change the table.
  virtual bool Editable() const { return true; }
  virtual void OnInsert() = 0;
  virtual void OnChange() = 0;
  virtual void OnDelete() = 0;
  int FirstSelectedRow() const;
  // Asks the delete question for the row; true on Yes.
  bool AskDelete(int row);
  void SetCells(int row, const std::vector<std::wstring>& cells, int firstColumn);
  void* EntryOfRow(int row) const;

  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  bool m_plainMarks = false;

 private:
  int m_insertId, m_changeId, m_deleteId;
  Ask m_ask;
  ShowMenu m_showMenu;
};

class CListOut final : public CEntryListBase {
 public:
  explicit CListOut(QWidget* parent = nullptr);
  // The table and the editors outlive the list.
  void Init(CTabOutB& table, vexo::IEntryEditors& editors);
  // False when a row could not be put.
  bool Fill();
  COutB* EntryAt(int row) const;

 private:
  void OnInsert() override;
  void OnChange() override;
  void OnDelete() override;
  CTabOutB* m_table = nullptr;
  vexo::IEntryEditors* m_editors = nullptr;
};

class CListSostCustom final : public CEntryListBase {
 public:
  // The picture of an icon resource at a size.
  using Pictures = std::function<QPixmap(std::int32_t resource, QSize size)>;

  explicit CListSostCustom(QWidget* parent = nullptr);
  void Init(CTabStateB& table, vexo::IEntryEditors& editors, const Pictures& pictures);
  bool Fill();
  CStateB* EntryAt(int row) const;
  // The icon of an alarm level, index = level (thirteen kinds).
  const std::vector<QIcon>& LevelIcons() const { return m_icons; }

 private:
  void OnInsert() override;
  void OnChange() override;
  void OnDelete() override;
  void SetIcon(int row, std::int32_t level);
  CTabStateB* m_table = nullptr;
  vexo::IEntryEditors* m_editors = nullptr;
  std::vector<QIcon> m_icons;
};

class CKey final : public CEntryListBase {
 public:
  explicit CKey(QWidget* parent = nullptr);
  // editable: the console is in the mode in which the editors save.
  void Init(CTabKeyB& table, vexo::IEntryEditors& editors, bool editable);
  CKeyB* EntryAt(int row) const;
  // Sorts the rows (not the table) by a column, ascending.
  void SortByColumn(int column);

 private:
  bool Editable() const override { return m_editable; }
  void OnInsert() override;
  void OnChange() override;
  void OnDelete() override;
  void PutRow(int row, CKeyB& key);
  CTabKeyB* m_table = nullptr;
  vexo::IEntryEditors* m_editors = nullptr;
  bool m_editable = false;
};

// The extra inputs of the root (for all units) or of one lift.
class CListCustomSost final : public QDialog {
 public:
  static constexpr int kList = 1267, kAdd = 1268, kChange = 1269, kDelete = 1270;

  CListCustomSost(CTabStateB& table, const QString& title, vexo::IEntryEditors& editors,
                  const CListSostCustom::Pictures& pictures, bool plainMarks, QWidget* parent = nullptr);
  CListSostCustom& List() { return *m_list; }
  QPushButton* Button(int id) const;

 private:
  CListSostCustom* m_list;
  std::vector<std::pair<int, QPushButton*>> m_buttons;
};

// The service keys of the root: edited only in the mode in which the editors save.
class CListKey final : public QDialog {
 public:
  static constexpr int kList = 1134, kAdd = 1139, kChange = 1140, kDelete = 1141;

  CListKey(CTabKeyB& table, vexo::IEntryEditors& editors, bool editable, QWidget* parent = nullptr);
  CKey& List() { return *m_list; }
  QPushButton* Button(int id) const;

 private:
  CKey* m_list;
  std::vector<std::pair<int, QPushButton*>> m_buttons;
};
