#pragma once
// The list of the terminal devices of one lift unit: address, type and firmware version, one row
// per record of its dialog in ascending order of address. Its refresh command (F5) asks the unit
// again. GUI thread only.
#include <functional>

#include <QTableWidget>

class QAction;
class TermRecords;

class CListTerm final : public QTableWidget {
  Q_OBJECT

 public:
  explicit CListTerm(QWidget* parent = nullptr);

  // The records shown and what the refresh command does; both outlive the list.
  void Attach(const TermRecords& records, std::function<void()> refresh);
  // Deletes every row and inserts one per record.
  void Fill();
  QAction* RefreshAction() const { return m_refreshAction; }

 private:
  const TermRecords* m_records = nullptr;
  std::function<void()> m_refresh;
  QAction* m_refreshAction = nullptr;
};
