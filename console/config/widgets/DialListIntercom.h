#pragma once
// "Переговорные устройства" (200): a lift's intercom list with "Добавить" and the comparison
// with the devices the unit itself reports ("Имеющиеся устройства"), offered only where the unit
// tools can reach the unit. GUI thread only.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "console/config/EntryEditors.h"

class CListIntercom;
class CTabTermDevB;
class QPushButton;

class CDialListIntercom final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kList = 1085, kAdd = 1086, kExisting = 1105;
  // The addresses the unit reported (its terminal device list, modal); none when it was not read.
  using ReadUnitDevices = std::function<std::optional<std::set<std::int32_t>>()>;

  CDialListIntercom(CTabTermDevB& table, vexo::IEntryEditors& editors, bool canReachUnit,
                    ReadUnitDevices readUnit, QWidget* parent = nullptr);
  CListIntercom& List() { return *m_list; }
  QPushButton* Button(int id) const;
  // "Имеющиеся устройства": the entries the unit did not report are marked.
  void OnExistingDevices();

 private:
  CTabTermDevB& m_table;
  ReadUnitDevices m_readUnit;
  CListIntercom* m_list;
};
