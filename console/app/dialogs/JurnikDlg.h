#pragma once
// The check points of one lift (dialog 12102): the list of what the lift unit recorded at its
// faults, read once from the dispatch server, over the signal grid of the row clicked.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "common/link/disp/DispMsg.h"
#include "console/views/CheckPoints.h"

class CLift;
class CRoot;
class QTimer;

namespace vexo::views {
class CEventsGrid;
class CRecordsList;
}  // namespace vexo::views

// The check-point selection of the root, over the local server or the remote link.
class RootCheckPointSource : public vexo::views::ICheckPointSource {
 public:
  explicit RootCheckPointSource(CRoot& root) : m_root(root) {}
  bool Open(std::int32_t lift, const vexo::OleDate& from, const vexo::OleDate& to,
            std::uint32_t& count) override;
  bool Fetch(std::int32_t lift, std::uint32_t count) override;
  std::optional<vexo::views::CheckPointData> Read(std::uint32_t index, std::int32_t lift) override;
  void Close() override;

 private:
  CRoot& m_root;
  std::map<std::uint32_t, CDispMsg> m_kept;  // the remote link's answers by record number
  std::vector<std::uint8_t> m_bytes;
};

class CJurnikDlg : public QDialog {
 public:
  static constexpr int kTimerMs = 100;
  struct Parts {
    vexo::views::ICheckPointSource* source = nullptr;
    std::function<vexo::OleDate()> now;             // none: the clock's
    std::function<void(const std::wstring&)> info;  // 34087 when the selection is refused
  };
  CJurnikDlg(CLift& lift, Parts parts, QWidget* parent = nullptr);
  ~CJurnikDlg() override;

  vexo::views::CRecordsList& List() const { return *m_list; }
  vexo::views::CEventsGrid& Grid() const { return *m_grid; }
  // The first timer tick: reads the records.
  void OnFirstTick();

 protected:
  void done(int result) override;

 private:
  void ShowSelected();

  CLift& m_lift;
  Parts m_parts;
  vexo::views::CRecordsList* m_list;
  vexo::views::CEventsGrid* m_grid;
  QTimer* m_timer;
};
