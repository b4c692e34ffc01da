#pragma once
// The lift control window's update list: the lift's current states read from the server, the car's
// last drive switch-ons and the indicator mask. The scan runs on a worker thread of its own, which
// touches no widget and hands its result over by a posted message.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/time/OleDate.h"

namespace vexo::drivlift {

// The server's reads the scan makes; called on the worker thread.
class IStateSource {
 public:
  virtual ~IStateSource() = default;
  virtual void OpenScanState() = 0;
  virtual bool NextState(std::uint32_t& code, std::wstring& text) = 0;
  virtual bool StateCar(std::wstring& text, OleDate& mainDrive, OleDate& doorDrive) = 0;
  virtual bool GetStatusGroup(std::uint32_t& mask) = 0;
};

struct UpdateResult {
  std::map<std::uint32_t, std::wstring> states;
  std::uint32_t mask = 0;
  OleDate mainDrive = OleDate::Null(), doorDrive = OleDate::Null();
};

// One scan. The stop flag is looked at after every record and after the car read; an exception
// of a read ends the scan with what was received.
UpdateResult ScanStates(IStateSource& source, const OleDate& lastState, bool carState,
                        const std::atomic<bool>& stop);

// The window's row update: rows whose code left the map go, new codes are appended in code
// order, known codes take their new text. Rows are (code, text) pairs.
struct StateRow {
  std::uint32_t code;
  std::wstring text;
  bool operator==(const StateRow&) const = default;
};
void MergeRows(std::vector<StateRow>& rows, const std::map<std::uint32_t, std::wstring>& states);

// Runs at most one scan at a time; Post is called on the worker when a scan ends and the window
// is not closing. Take() hands the result to the GUI thread and allows the next scan.
class UpdateListWorker {
 public:
  explicit UpdateListWorker(std::function<void()> post) : m_post(std::move(post)) {}
  ~UpdateListWorker() { Stop(); }
  // False when a scan is running or its result was not yet taken.
  bool Start(IStateSource& source, OleDate lastState, bool carState);
  UpdateResult Take();
  // Sets the stop flag and joins the worker.
  void Stop();
  bool Busy() const { return m_busy.load(); }
  bool Stopping() const { return m_stop.load(); }

 private:
  std::function<void()> m_post;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_busy{false};
  std::mutex m_mutex;
  UpdateResult m_result;
  std::jthread m_thread;
};

}  // namespace vexo::drivlift
