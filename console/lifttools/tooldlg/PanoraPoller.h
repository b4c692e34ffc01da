#pragma once
// The lift state panels' polling and decoding, without the widgets: one record per lift on the
// panel, each asked for its state by a thread of its own through the lift's slot, and the unit's
// answers read into what the panel draws (doors, motion, load, level, marks, mode, link).
//
// Threads: Start and Stop on the GUI thread; each poll thread reads its lift and queues on its
// slot; OnAnswer on the GUI thread. Stop waits for every thread, so the list changes only while
// none runs. The answers are outside input: a short one reads its missing bytes as 0.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/link/lu/FaultBits.h"
#include "common/link/lu/MesLU.h"
#include "platform/sync/Event.h"

class CLift;

namespace vexo::tooldlg {

// What a record shows and what the poll thread keeps of the unit.
struct PanoraState {
  std::uint32_t floors = 1;
  std::uint32_t floor = 1;  // 1-based from the lowest level
  std::uint32_t under = 0;  // levels below ground
  std::uint32_t drawnFloors = 1, drawnFloor = 1;
  bool drawnInOrder = true;
  CFaultBits faultCopy;
  bool faultFlag = false;
  bool longPeriod = false;
  std::uint64_t marksA = 0, marksB = 0;
  std::uint32_t door = 4;    // 1 opening, 2 closing, 3 open, 4 closed
  std::uint32_t motion = 4;  // 1 moving, 2 up, 3 down, 4 standing
  std::uint32_t load = 0;    // 0 empty to 3 overload
  bool noLink = false;
  std::uint32_t mode = 0;  // the control system's mode picture, 0 to 15
  std::uint32_t round = 0;
  std::uint32_t clickedLevel = 0;
};

// What an answer asks the panel to draw again.
enum PanoraRedraw : unsigned {
  kRedrawNone = 0,
  kRedrawCabin = 1,
  kRedrawLabels = 2,
  kRedrawMode = 4,
  kRedrawColumn = 8,   // the record's whole column: the in-order result or the link changed
  kRedrawLayout = 16,  // floors grew: the panel is laid out again
};

struct PanoraRecord {
  explicit PanoraRecord(CLift& l);
  CLift* lift;
  std::uint32_t column = 0;
  // Guards the state and the lift's unit record between the poll thread and the answers.
  std::mutex lock;
  PanoraState state;  // under lock while the thread runs
  // The wait of the poll thread in place of a waitable timer: Stop sets it, an answer re-arms it.
  Event timer{Event::Mode::Auto};
  std::atomic<bool> run{false};
  std::atomic<int> rearmMs{0};
  std::thread thread;
};

// The request rounds of one lift and the cancel on leaving; what the thread does, callable
// without it. `Round` queues and flushes one round and returns the wait before the next.
class PanoraRounds {
 public:
  static constexpr std::uint8_t kHeader = 16;
  static constexpr int kWaitMs = 15000, kAnswerWaitMs = 2000;
  static std::chrono::milliseconds Round(PanoraRecord& record);
  static void Cancel(PanoraRecord& record);
  // 240 s for the unit types 12 and 14, else 60 s.
  static int PeriodSeconds(const CLift& lift);
};

// How long a poll thread waits for the next round or a re-arm; tests give one of their own.
class IPanoraWait {
 public:
  virtual ~IPanoraWait() = default;
  // False when the wait ran its time out, true when the event was set.
  virtual bool Wait(Event& timer, std::chrono::milliseconds ms) = 0;
};

class PanoraPoller {
 public:
  explicit PanoraPoller(IPanoraWait* wait = nullptr);
  ~PanoraPoller();
  PanoraPoller(const PanoraPoller&) = delete;
  PanoraPoller& operator=(const PanoraPoller&) = delete;

  // False, nothing added, for a lift whose identifier is on the list already.
  bool Add(CLift& lift);
  // False when the lift is not on the list; the remaining columns are renumbered.
  bool Remove(std::uint32_t liftId);
  void Start();
  void Stop();

  const std::vector<std::unique_ptr<PanoraRecord>>& Records() const { return m_records; }
  // The largest count of levels below ground among the records.
  std::uint32_t GroundOffset() const { return m_ground; }

  // One answer message: its redraw flags for the record it matched, or none (record null).
  struct Result {
    PanoraRecord* record = nullptr;
    unsigned redraw = kRedrawNone;
  };
  Result OnAnswer(const CMesLU& mes);

 private:
  void Loop(PanoraRecord& record);
  PanoraRecord* Match(const CMesLU& mes);

  IPanoraWait* m_wait;
  std::vector<std::unique_ptr<PanoraRecord>> m_records;
  std::uint32_t m_ground = 0;
};

// Not in order: fault bit 42, no link or the fault flag at levels 1 and 2; no link or one of the
// faults 4, 7, 9, 11 to 16, 35 otherwise.
bool PanoraInOrder(const CLift& lift, const PanoraState& state);
// The cabin picture 0 to 37 by door, load and motion; 5 without link; 10 and 11 for the unit's
// own reports (fault bits 41 and 42).
int PanoraCabinPicture(const CLift& lift, const PanoraState& state);
// The lift's answer format level: -1 unknown, 0, 1 or 2.
int PanoraFormatLevel(const CLift& lift);

}  // namespace vexo::tooldlg
