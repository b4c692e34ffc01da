#pragma once
// Setrano's page "Связи": the unit's directions to its neighbours from the image (upper list,
// changed through the direction editor) and their live state asked from the unit (lower list).
// GUI thread.
#include <QTreeWidget>
#include <functional>

#include "tools/configurator/Directions.h"
#include "tools/configurator/widgets/ParamPage.h"

class QPushButton;
class COneDirect;

// The upper list: one row per used record, its record index as the row's data; modified once an
// edit went through.
class CListDirect final : public QTreeWidget {
 public:
  explicit CListDirect(QWidget* parent);
  void Fill(const std::vector<DirectionRow>& rows);
  // The record index of the selected row; -1 without one.
  int SelectedIndex() const;
  std::vector<DirectionRow> Rows() const { return m_rows; }
  static constexpr int kMaxRows = 8;
  bool m_modified = false;

 private:
  std::vector<DirectionRow> m_rows;
};

// The lower list: the directions' states in order of their numbers.
class CListStatusDirect final : public QTreeWidget {
 public:
  explicit CListStatusDirect(QWidget* parent);
  void Fill(const CStatusDirections& states);
};

class CDirect final : public CParamPage {
 public:
  CDirect(CToolApp& app, CParamImage& image, QWidget* parent = nullptr);

  void OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) override;
  void Insert();
  void Change();
  void Delete();
  void Refresh();
  // The context menu's items (strings 102, 103, 104) for the list as it stands.
  std::vector<std::uint32_t> MenuItems() const;
  CListDirect& List() { return *m_list; }
  CListStatusDirect& StatusList() { return *m_status; }
  // The editor is opened through here, so that a test answers it.
  std::function<int(COneDirect& editor)> runEditor;

 protected:
  void Create() override;
  // The records are in the image as each edit ends: leaving checks nothing.
  std::optional<PageError> Leave() override { return std::nullopt; }
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Edit(int index);
  void Update();

  CListDirect* m_list;
  CListStatusDirect* m_status;
  QPushButton* m_insert;
  QPushButton* m_change;
  QPushButton* m_delete;
  CStatusDirections m_states;
};
