/*
 * Reads a lift's states on a worker thread and merges them into the window's rows. Start claims
 * m_busy and runs ScanStates; the result is stored under m_mutex before m_post, and Take clears
 * m_busy for the next scan. Stop is final, since m_stop is not reset.
 */
#include "console/lifttools/drivlift/UpdateList.h"

#include <algorithm>
#include <vector>

#include "console/lifttools/drivlift/DrivRules.h"

namespace vexo::drivlift {

UpdateResult ScanStates(IStateSource& source, const OleDate& lastState, bool carState,
                        const std::atomic<bool>& stop) {
  UpdateResult result;
  try {
    if (ScanDue(lastState)) {
      source.OpenScanState();
      std::uint32_t code = 0;
      std::wstring text;
      while (source.NextState(code, text)) {
        AddStateRecord(result.states, code, text);
        if (stop) return result;
        text.clear();
      }
      if (carState) {
        std::wstring car;
        // emplace keeps a text already read under kCarStateCode.
        if (source.StateCar(car, result.mainDrive, result.doorDrive) && !car.empty())
          result.states.emplace(kCarStateCode, car);
        if (stop) return result;
      }
    }
    std::uint32_t mask = 0;
    // A read that returns false leaves the mask at 0.
    if (source.GetStatusGroup(mask)) result.mask = mask;
  } catch (...) {
    // A failed read ends the scan; the window shows what came before it.
  }
  return result;
}

void MergeRows(std::vector<StateRow>& rows, const std::map<std::uint32_t, std::wstring>& states) {
  std::erase_if(rows, [&states](const StateRow& row) { return !states.contains(row.code); });
  // Rows 9, 4 with states 2, 4, 7 become 4, 2, 7: known rows keep their place.
  for (const auto& [code, text] : states) {
    const auto row =
        std::find_if(rows.begin(), rows.end(), [code](const StateRow& r) { return r.code == code; });
    if (row == rows.end())
      rows.push_back({code, text});
    else
      row->text = text;
  }
}

bool UpdateListWorker::Start(IStateSource& source, OleDate lastState, bool carState) {
  if (m_stop || m_busy.exchange(true)) return false;
  // Take may clear m_busy while the previous worker is still returning from m_post; this waits for
  // it.
  if (m_thread.joinable()) m_thread.join();
  // The source is captured by reference and must outlive the scan.
  m_thread = std::jthread([this, &source, lastState, carState] {
    UpdateResult result = ScanStates(source, lastState, carState, m_stop);
    {
      const std::lock_guard lock(m_mutex);
      m_result = std::move(result);
    }
    if (m_stop)
      m_busy = false;
    else
      m_post();  // busy until the window took the result
  });
  return true;
}

UpdateResult UpdateListWorker::Take() {
  UpdateResult result;
  {
    const std::lock_guard lock(m_mutex);
    result = std::move(m_result);
    m_result = {};
  }
  m_busy = false;
  return result;
}

void UpdateListWorker::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  m_busy = false;
}

}  // namespace vexo::drivlift
