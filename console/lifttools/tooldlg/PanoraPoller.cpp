/*
 * Keeps one polling thread per lift and turns the units' answers into the state the panel draws. A
 * thread alternates between Round, which picks its requests from the round number and the known
 * answer format, and a wait on the record's timer. OnAnswer closes the circle: it finds the record
 * by network address, updates its state and the lift's reported record, and shortens the wait.
 * Both sides read and write these under the record's lock. Add fills the list, Start launches the
 * threads, and Stop must have joined them before a record goes.
 */
#include "console/lifttools/tooldlg/PanoraPoller.h"

#include <algorithm>
#include <array>

#include "common/link/netdoc/Slot.h"
#include "console/lifttools/tooldlg/UnitAnswers.h"
#include "console/lifttools/tooldlg/UnitRequests.h"
#include "console/model/Lift.h"

namespace vexo::tooldlg {

namespace {

// The unit's record keeps the format level in its state word and the identification request in
// bit 5 of its flags: both read as "ask again" once the record is reset.
constexpr std::uint8_t kIdentRequest = 0x20;
bool WantsIdentification(const CLift& lift) { return (lift.Reported().m_flags & kIdentRequest) != 0; }

bool Bit(std::uint32_t v, int n) { return ((v >> n) & 1u) != 0; }

// The null test stands before the read of Program, and Cancel relies on a true result to use the
// slot without testing it again.
bool SlotPolls(const CLift& lift) {
  return lift.CDev::Type != 6 && lift.CDev::Slot != nullptr && lift.CDev::Slot->Program != 0;
}

constexpr std::array<std::uint8_t, 4> kPayload1{1, 0, 0, 0}, kPayload2{2, 0, 0, 0};

std::span<const std::uint8_t> LevelPayload(int level) {
  if (level == 1) return kPayload1;
  if (level == 2) return kPayload2;
  return {};
}

// Six-bit payload bytes into bits, lowest first, from bit `at`; what passes bit 63 is dropped.
void Marks(std::uint64_t& marks, const CMesLU& mes, std::size_t from, std::size_t count, int at) {
  for (std::size_t i = 0; i < count; ++i)
    for (int b = 0; b < 6; ++b) {
      // With `at` 24 and seven bytes the last byte starts at bit 60, so its bits 0 to 3 land on 60
      // to 63 and its top two are dropped. Without the test the shift would reach 64, which is
      // undefined for this type.
      const int bit = at + static_cast<int>(i) * 6 + b;
      if (bit < 64 && Bit(mes.DataAt(from + i), b)) marks |= std::uint64_t{1} << bit;
    }
}

bool ParseFaults(const CMesLU& mes, CFaultBits& out) {
  std::array<std::uint8_t, CMesLU::kMaxLen> data{};
  // Eight of the message's length are not data, so a length of 12 gives 4 bytes to parse and 8 or
  // less gives none. The cap keeps a long message inside the array.
  const std::size_t n = mes.Length() > 8 ? std::min<std::size_t>(mes.Length() - 8, data.size()) : 0;
  for (std::size_t i = 0; i < n; ++i) data[i] = mes.DataAt(i);
  return out.Parse(data.data(), n);
}

// 0 stands for a lift without a configured floor count; a negative value counts as such too.
std::uint32_t ConfiguredFloors(const CLift& lift) {
  return lift.m_topFloor > 0 ? static_cast<std::uint32_t>(lift.m_topFloor) : 0;
}

}  // namespace

// At least one floor and no negative count below ground, since both fields are unsigned and a
// floor number starts at 1.
PanoraRecord::PanoraRecord(CLift& l) : lift(&l) {
  state.floors = std::max<std::uint32_t>(ConfiguredFloors(l), 1);
  state.under = static_cast<std::uint32_t>(std::max(l.TotLvlUnder, 0));
}

int PanoraFormatLevel(const CLift& lift) { return lift.Reported().m_state; }

int PanoraRounds::PeriodSeconds(const CLift& lift) {
  return lift.CDev::Type == 12 || lift.CDev::Type == 14 ? 240 : 60;
}

std::chrono::milliseconds PanoraRounds::Round(PanoraRecord& record) {
  CLift& lift = *record.lift;
  const int period = PeriodSeconds(lift);
  std::uint32_t round = 0;
  int level = -1;
  bool ident = false, polls = false, longPeriod = false;
  {
    // The GUI thread's answers write what is read here.
    std::lock_guard lock(record.lock);
    // The first call sees round 0. OnAnswer puts the counter back to 0 when it resets the state,
    // and the opening requests then go out again.
    round = record.state.round++;
    level = PanoraFormatLevel(lift);
    ident = WantsIdentification(lift);
    polls = round >= 2 && level >= 0 && level <= 2 && SlotPolls(lift);
    // Once set this stays set, even through the state reset in OnAnswer: from then on the wait is
    // half the period and answers no longer re-arm it.
    if (polls) record.state.longPeriod = true;
    longPeriod = record.state.longPeriod;
  }
  // From here on the lock is free, so answers are not held up while the requests are queued; the
  // copies taken above decide the round.
  std::vector<UnitRequest> requests;
  // While the format is unknown the state is asked for with each of the three payloads; the length
  // of what comes back tells OnAnswer the level.
  const auto threeStates = [&] {
    requests.push_back({58, 10, kPayload2});
    requests.push_back({58, 10, kPayload1});
    requests.push_back({58, 10, {}});
  };
  if (round < 2) {
    threeStates();
    requests.push_back({58, 5, {}});
  } else if (level == -1) {
    // Rounds 2 to 4 still try the three payloads; from round 5 a unit of unknown level is asked
    // for subkind 5 alone.
    if (round < 5) threeStates();
    requests.push_back({58, 5, {}});
  } else if (level >= 0 && level <= 2) {
    const auto payload = LevelPayload(level);
    if (polls) {
      lift.SendData(period, 10, payload);
      // A state answer of format 0 carries no floor, so at level 0 the position has to be asked
      // for separately with subkind 5.
      if (level == 0) lift.SendData(period, 5, {});
    } else {
      requests.push_back({58, 10, payload});
      if (level == 0) requests.push_back({58, 5, {}});
    }
  }
  if (ident) {
    requests.push_back({58, 0, {}});
    requests.push_back({57, 1, {}});
  }
  // Requests passed to SendData are not in this list. When they are the round's whole content the
  // list is empty and the slot is flushed here instead.
  if (!requests.empty())
    SendToUnit(lift, kHeader, requests);
  else if (lift.CDev::Slot != nullptr)
    lift.CDev::Slot->Flush();
  // Half the period in milliseconds: 60 s gives a wait of 30000, 240 s gives 120000. Without
  // periodic polling the wait is 15 s.
  return std::chrono::milliseconds(longPeriod ? period * 1000 / 2 : kWaitMs);
}

// Repeats the SendData calls of a polling round with period 0, choosing payload and subkinds by
// the level known now. Does nothing for a slot that does not poll or a level outside 0 to 2.
void PanoraRounds::Cancel(PanoraRecord& record) {
  CLift& lift = *record.lift;
  int level = -1;
  {
    std::lock_guard lock(record.lock);
    if (!SlotPolls(lift)) return;
    level = PanoraFormatLevel(lift);
  }
  if (level < 0 || level > 2) return;
  lift.SendData(0, 10, LevelPayload(level));
  if (level == 0) lift.SendData(0, 5, {});
  lift.CDev::Slot->Flush();
}

namespace {
class EventWait : public IPanoraWait {
 public:
  bool Wait(Event& timer, std::chrono::milliseconds ms) override { return timer.Wait(ms); }
};
EventWait g_eventWait;
}  // namespace

// A wait passed in is not owned and must outlive the poll threads; null selects the shared one,
// which has no state of its own.
PanoraPoller::PanoraPoller(IPanoraWait* wait) : m_wait(wait != nullptr ? wait : &g_eventWait) {}

// The threads must be joined before the records go: destroying a joinable std::thread ends the
// process.
PanoraPoller::~PanoraPoller() { Stop(); }

bool PanoraPoller::Add(CLift& lift) {
  for (const auto& r : m_records)
    if (r->lift->IdDB == lift.IdDB) return false;
  // Records are held by pointer because the poll threads and OnAnswer's results refer to them, and
  // their addresses must not move when the vector grows. Polling begins with the next Start.
  auto record = std::make_unique<PanoraRecord>(lift);
  record->column = static_cast<std::uint32_t>(m_records.size());
  m_records.push_back(std::move(record));
  m_ground = 0;
  for (const auto& r : m_records) m_ground = std::max(m_ground, r->state.under);
  return true;
}

bool PanoraPoller::Remove(std::uint32_t liftId) {
  const auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto& r) {
    return static_cast<std::uint32_t>(r->lift->IdDB) == liftId;
  });
  if (it == m_records.end()) return false;
  m_records.erase(it);
  for (std::size_t i = 0; i < m_records.size(); ++i) m_records[i]->column = static_cast<std::uint32_t>(i);
  return true;
}

void PanoraPoller::Start() {
  for (auto& r : m_records) {
    // A record whose thread has not been joined is passed over, so calling Start again launches
    // just the new ones.
    if (r->thread.joinable()) continue;
    r->run = true;
    // Clears a signal left by an earlier Stop, which would otherwise end the first wait at once.
    r->timer.Reset();
    try {
      r->thread = std::thread([this, rec = r.get()] { Loop(*rec); });
    } catch (const std::system_error&) {
      // The record stays on the list without polling, and the next Start tries it again.
      r->run = false;
    }
  }
}

// Signals the whole list before joining, so the threads wind down side by side and the joins do
// not add up their waits. `run` is cleared before the event is set, so that a woken thread sees
// it.
void PanoraPoller::Stop() {
  for (auto& r : m_records) {
    r->run = false;
    r->timer.Set();
  }
  for (auto& r : m_records)
    if (r->thread.joinable()) r->thread.join();
}

// A wait that times out leads to the next round. An answer 5 s into a 15 s wait replaces the rest
// with 2 s, so the next round comes at about 7 s; further answers start the 2 s anew. On leaving,
// the thread itself sends the cancel.
void PanoraPoller::Loop(PanoraRecord& record) {
  while (record.run) {
    auto wait = PanoraRounds::Round(record);
    // An answer re-arms the wait: it sets the event with the new span, a stop sets it bare.
    while (record.run && m_wait->Wait(record.timer, wait)) {
      const int rearm = record.rearmMs.exchange(0);
      if (rearm == 0) break;
      wait = std::chrono::milliseconds(rearm);
    }
  }
  PanoraRounds::Cancel(record);
}

PanoraRecord* PanoraPoller::Match(const CMesLU& mes) {
  for (auto& r : m_records) {
    const auto& net = r->lift->m_net;
    if (static_cast<std::uint32_t>(net.addr) == mes.Addr() &&
        static_cast<std::uint32_t>(net.slot) == mes.SrcSlot() &&
        static_cast<std::uint32_t>(net.um) == mes.SrcLC() && net.subNet == mes.m_subnet)
      return r.get();
  }
  return nullptr;
}

bool PanoraInOrder(const CLift& lift, const PanoraState& s) {
  if (s.noLink) return false;
  const CFaultBits& f = lift.Reported().m_faults;
  const int level = PanoraFormatLevel(lift);
  // The fault flag is written just by state answers of format 1 and 2, so other levels go by the
  // listed fault bits instead.
  if (level == 1 || level == 2) return !f.Test(42) && !s.faultFlag;
  for (const int bit : {4, 7, 9, 11, 12, 13, 14, 15, 16, 35})
    if (f.Test(bit)) return false;
  return true;
}

int PanoraCabinPicture(const CLift& lift, const PanoraState& s) {
  if (s.noLink) return 5;
  const CFaultBits& f = lift.Reported().m_faults;
  // Bits 41 and 42 count only with more than one extra entry, and they win over motion and door.
  if (f.m_extraCount > 1) {
    if (f.Test(41)) return 10;
    if (f.Test(42)) return 11;
  }
  static constexpr int kByDoor[4][4] = {{13, 35, 36, 37}, {14, 32, 33, 34}, {3, 29, 30, 31}, {2, 18, 17, 19}};
  static constexpr int kByMotion[3][4] = {{4, 20, 21, 22}, {15, 23, 24, 25}, {16, 26, 27, 28}};
  const std::uint32_t load = std::min<std::uint32_t>(s.load, 3);
  // Motion wins over the door, and 4, standing, falls through to it. Motion 2 with load 1 gives
  // 23; standing with door 4 and load 0 gives 2.
  if (s.motion >= 1 && s.motion <= 3) return kByMotion[s.motion - 1][load];
  const std::uint32_t door = std::clamp<std::uint32_t>(s.door, 1, 4);
  return kByDoor[door - 1][load];
}

PanoraPoller::Result PanoraPoller::OnAnswer(const CMesLU& in) {
  Result result;
  if (in.Kind() != kAnswer57 && in.Kind() != kAnswer58) return result;
  if (in.Kind() == kAnswer58 && HasNoAnswerMark(in)) return result;
  PanoraRecord* record = Match(in);
  if (record == nullptr) return result;
  result.record = record;
  // Held to the end of the method, early returns included, because Round reads the same state and
  // reported record on its thread.
  std::lock_guard lock(record->lock);
  CLift& lift = *record->lift;
  PanoraState& s = record->state;
  auto& report = lift.ReportedForWrite();
  unsigned& redraw = result.redraw;

  bool faultReport = in.Kind() == kAnswer57;
  CFaultBits parsed;
  if (in.Kind() == kAnswer58) {
    switch (in.Subkind()) {
      case 0:
        lift.ApplyMes(in);
        return result;
      case 1:
      case 2:
      case 3:
      case 4:
      case 7:
      case 8: {
        ParseFaults(in, parsed);
        // A count of 2 meets the "more than one extra" test that bits 41 and 42 depend on, both in
        // `own` below and in PanoraCabinPicture.
        parsed.m_extraCount = 2;
        parsed.m_extra[0] = 1;
        parsed.m_extra[1] = 0;
        faultReport = true;
        break;
      }
      case 5: {
        std::uint32_t pos = 0, fl = 0, c = 0, d = 0;
        if (!CMesLU::GetKeys(in, pos, fl, c, d)) return result;
        // The configured floor count wins, then half the reported one, then the count already
        // held. Without configuration a reported 18 gives 9 floors.
        std::uint32_t floors = ConfiguredFloors(lift) > 0 ? ConfiguredFloors(lift) : fl / 2;
        if (floors == 0) floors = s.floors;
        if (PanoraFormatLevel(lift) > 0) {
          s.floors = floors;
          redraw |= kRedrawLayout;
        } else if (pos >= 2) {
          const bool changed = floors != s.floors;
          s.floors = floors;
          // Position 7 gives floor 3. The test for 2 or more keeps the floor from becoming 0, and
          // the minimum keeps it within the shaft. Above level 0 the floor is left to the state
          // answer.
          s.floor = std::min(pos / 2, floors);
          redraw |= changed ? kRedrawLayout : kRedrawCabin;
        }
        return result;
      }
      case 10:
        break;
      default:
        return result;
    }
  }
  if (faultReport) {
    // A report of no fault form would clear the lift's faults: it is left out.
    if (in.Kind() == kAnswer57 && !ParseFaults(in, parsed)) return result;
    // Taken before the fault bits change; the comparison after the update needs the old result.
    const bool wasInOrder = PanoraInOrder(lift, s);
    CFaultBits& f = report.m_faults;
    // Clearing the flag stops Round from adding the identification requests. Types 7 to 10 keep it
    // while their version is 0.
    if ((lift.CDev::Type < 7 || lift.CDev::Type > 10) || lift.CDev::Version != 0)
      report.m_flags &= ~kIdentRequest;
    if (parsed.m_count < 9) {
      std::copy_n(parsed.m_flags, std::min(parsed.m_count, CFaultBits::kMaxFlags), f.m_flags);
      // The count never shrinks: with 6 bytes held, a report of 4 replaces the first four and
      // leaves the other two. Reports of 9 or more change nothing here.
      f.m_count = std::max(f.m_count, parsed.m_count);
      f.m_extraCount = parsed.m_extraCount;
      std::copy_n(parsed.m_extra, CFaultBits::kMaxExtra, f.m_extra);
    }
    const auto own = [](const CFaultBits& b) { return b.m_extraCount > 1 && (b.Test(41) || b.Test(42)); };
    const bool hadOwn = own(s.faultCopy);
    const bool ownChanged = s.faultCopy.Test(41) != f.Test(41) || s.faultCopy.Test(42) != f.Test(42);
    const bool callChanged = s.faultCopy.Test(10) != f.Test(10);
    // The unit's own report has ended, so the state starts afresh with round 0 and default door,
    // motion and mode. Floors, drawn values, marks and the long period are carried over to keep
    // the panel's layout.
    if (hadOwn && !f.Test(41) && !f.Test(42)) {
      const PanoraState keep = s;
      s = PanoraState{};
      s.floors = keep.floors;
      s.floor = keep.floor;
      s.under = keep.under;
      s.drawnFloors = keep.drawnFloors;
      s.drawnFloor = keep.drawnFloor;
      s.drawnInOrder = keep.drawnInOrder;
      s.marksA = keep.marksA;
      s.marksB = keep.marksB;
      s.longPeriod = keep.longPeriod;
      // `f` refers into the lift's record, so the new faults are copied out before the reset and
      // put back after it.
      const CFaultBits faults = f;
      lift.CDev::Reset();
      lift.ReportedForWrite().m_faults = faults;
    }
    if (wasInOrder != PanoraInOrder(lift, s) || ownChanged) redraw |= kRedrawColumn;
    if (callChanged) redraw |= kRedrawMode;
    // The base for the next fault report's comparison, so it is stored after this one's.
    s.faultCopy = lift.Reported().m_faults;
    return result;
  }

  // The state answer.
  const std::uint32_t length = in.Length();
  // Length 21 is format 0, 22 to 29 format 1, 30 and up format 2.
  const int format = length < 22 ? 0 : length < 30 ? 1 : 2;
  CMesBlock block;
  CMesLU::GetBlock(block, in);
  std::copy_n(block.Data.begin(), block.Length, report.m_block.begin());
  report.m_blockWord = static_cast<std::uint16_t>(block.Length);
  // The level only rises here: a late short answer does not take a unit back to a poorer format.
  if (report.m_state < format) report.m_state = format;
  const std::uint32_t b0 = block.Data[0], b1 = block.Data[1];
  const bool wasInOrder = PanoraInOrder(lift, s);
  const std::uint32_t oldFloors = s.floors, oldFloor = s.floor, oldMode = s.mode;
  const std::uint64_t oldA = s.marksA, oldB = s.marksB;
  const PanoraState before = s;
  bool linkBack = false;
  if (!Bit(b0, 0)) {
    s.noLink = true;
  } else {
    linkBack = s.noLink;
    s.noLink = false;
    if (format == 0) {
      s.motion = Bit(b1, 2) ? 1 : 4;
      // Without bit 3 the answer says nothing of the door and the earlier value stays.
      if (Bit(b0, 3)) s.door = Bit(b0, 4) ? 4 : 3;
    } else {
      const std::uint32_t p4 = in.DataAt(4);
      s.faultFlag = Bit(in.DataAt(5), 0);
      s.mode = in.DataAt(7) & 15u;
      const std::uint32_t level = in.DataAt(6) & 63u;
      // Level 0 means no floor was given and the old one is kept. A level above the known count
      // raises the count, so the floor never passes it.
      if (level != 0) {
        if (level > s.floors) s.floors = level;
        s.floor = level;
      }
      if (!Bit(b1, 2))
        s.motion = 4;
      else
        s.motion = Bit(p4, 1) && !Bit(p4, 2) ? 2 : Bit(p4, 2) && !Bit(p4, 1) ? 3 : 1;
      // The highest bit set decides, so overload wins over the lower steps.
      s.load = Bit(p4, 5) ? 3 : Bit(p4, 4) ? 2 : Bit(p4, 3) ? 1 : 0;
      s.door = Bit(p4, 0) ? 3 : 4;
      s.marksA = s.marksB = 0;
      if (format == 2) {
        // Four bytes fill bits 0 to 23 and seven more go on from bit 24, for each of the two mark
        // sets.
        Marks(s.marksA, in, 12, 4, 0);
        Marks(s.marksA, in, 20, 7, 24);
        Marks(s.marksB, in, 16, 4, 0);
        Marks(s.marksB, in, 28, 7, 24);
      }
    }
    // Opening and closing override the door found above in either format; with both bits set,
    // closing wins.
    if (Bit(b1, 0)) s.door = 1;
    if (Bit(b1, 1)) s.door = 2;
  }
  if (PanoraInOrder(lift, s) != wasInOrder || linkBack || before.noLink != s.noLink) redraw |= kRedrawColumn;
  if (s.floors > oldFloors) redraw |= kRedrawLayout;
  if (s.floor != oldFloor || s.door != before.door || s.motion != before.motion || s.load != before.load)
    redraw |= kRedrawCabin;
  if (s.marksA != oldA || s.marksB != oldB) redraw |= kRedrawLabels;
  if (s.mode != oldMode) redraw |= kRedrawMode;
  if (!s.longPeriod) {
    // Stored before the event is set: Loop takes a wake with 0 here as a bare signal and would
    // start a round at once.
    record->rearmMs = PanoraRounds::kAnswerWaitMs;
    record->timer.Set();
  }
  return result;
}

}  // namespace vexo::tooldlg
