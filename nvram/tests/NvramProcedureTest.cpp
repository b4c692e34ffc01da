#include "nvram/NvramProcedure.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "common/link/lu/DevValues.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/NvramRequest.h"
#include "common/link/netdoc/Dev.h"
#include "nvram/tests/NvramDoubles.h"
#include "platform/messages/MessageSink.h"
#include "platform/time/LinkClock.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::nvram::test {
namespace {

using namespace std::chrono_literals;

// The dialog's message queue and the threads' clock in one: time moves only when the test says,
// and the bed knows when every thread of the procedure sleeps in a timed wait: none has left a
// wait without entering the next one or ending.
class Bed : public IMessageSink, public LinkClock {
 public:
  struct Message {
    std::uint32_t id;
    int code;
  };
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({message, static_cast<int>(static_cast<std::intptr_t>(wParam))});
    m_cv.notify_all();
  }
  TimePoint Now() override {
    std::lock_guard lock(m_mutex);
    return m_now;
  }
  bool Wait(Event& event, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(m_mutex);
    m_running.erase(std::this_thread::get_id());
    const TimePoint deadline = m_now + timeout;
    const auto at = m_deadlines.insert(deadline);
    for (;;) {
      if (event.Wait(0ms)) break;
      if (m_now >= deadline) break;
      m_blocked[std::this_thread::get_id()] = m_wakes;
      m_cv.notify_all();
      m_cv.wait(lock);
      m_blocked.erase(std::this_thread::get_id());
    }
    m_deadlines.erase(at);
    m_running.insert(std::this_thread::get_id());
    ++m_ended;
    m_cv.notify_all();
    return m_now < deadline;
  }
  // An event was set: until each sleeper has looked at its event again, nobody sleeps for sure.
  void Wake() override {
    std::lock_guard lock(m_mutex);
    ++m_wakes;
    m_cv.notify_all();
  }
  void Left() override {
    std::lock_guard lock(m_mutex);
    m_running.erase(std::this_thread::get_id());
    m_cv.notify_all();
  }
  // The next message; when none is posted and every thread sleeps, time jumps to the nearest
  // deadline. Nothing once `done` holds while none is posted.
  std::optional<Message> Next(const std::function<bool()>& done) {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (!m_posted.empty()) {
        const Message m = m_posted.front();
        m_posted.pop_front();
        return m;
      }
      // `done` reads the procedure's flags only, never the bed.
      if (done()) return std::nullopt;
      if (Asleep()) {
        m_now = *m_deadlines.begin();
        m_cv.notify_all();
        const std::uint64_t ended = m_ended;
        m_cv.wait(lock, [&] { return m_ended != ended; });
        continue;
      }
      if (!m_cv.wait_for(lock, 20s, [&] { return !m_posted.empty() || Asleep() || done(); })) {
        ADD_FAILURE() << "the procedure neither posts nor waits";
        return std::nullopt;
      }
    }
  }
  std::chrono::milliseconds Elapsed() {
    std::lock_guard lock(m_mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_now - TimePoint{});
  }

 private:
  bool Asleep() const {
    if (!m_running.empty() || m_blocked.empty() || m_blocked.size() != m_deadlines.size()) return false;
    return std::all_of(m_blocked.begin(), m_blocked.end(), [this](const auto& b) { return b.second == m_wakes; });
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Message> m_posted;
  TimePoint m_now{};
  std::multiset<TimePoint> m_deadlines;
  std::set<std::thread::id> m_running;
  std::map<std::thread::id, std::uint64_t> m_blocked;  // the sleepers, with the wakes they saw
  std::uint64_t m_wakes = 0;
  std::uint64_t m_ended = 0;  // waits ended
};

// The unit on the other end: each request built as the console road builds it goes to the model,
// and its answer comes back as a record in the received-packet queue.
class Unit : public INvramSend {
 public:
  Unit(peers::UnitModel& model, CLockedQueue<CPackLU>& queue, IMessageSink& dialog)
      : m_model(model), m_queue(queue), m_dialog(dialog) {}
  void Send(std::uint32_t subkind, std::span<const std::uint8_t> data) override {
    std::lock_guard lock(m_mutex);
    CMesLU mes;
    ASSERT_TRUE(mes.Make(1, 2, 3, 4, 1, NvramRequest::kKind, subkind, data));
    sent.push_back({subkind, data.empty() ? -1 : data[0], std::vector<std::uint8_t>(data.begin(), data.end())});
    sentAt.push_back(m_clock ? m_clock->Elapsed() : 0ms);
    auto answer = m_model.Answer(mes);
    if (!answer) return;
    if (tamper) tamper(*answer);
    CPackLU pack;
    ASSERT_TRUE(pack.Append(answer->Raw()));
    m_queue.Put(pack);
    m_dialog.Post(NvramProcedure::kMsgPacket, 0, 0);
  }
  struct Sent {
    std::uint32_t subkind;
    int first;
    std::vector<std::uint8_t> data;
  };
  // Word requests in order.
  std::vector<int> Words() const {
    std::vector<int> out;
    for (const Sent& s : sent)
      if (s.subkind == 15 && (s.data[1] & 2) == 0) out.push_back(s.first);
    return out;
  }
  std::vector<Sent> Writes() const {
    std::vector<Sent> out;
    for (const Sent& s : sent)
      if (s.subkind == 15 && (s.data[1] & 2) != 0) out.push_back(s);
    return out;
  }
  int States() const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [](const Sent& s) { return s.subkind == 0; }));
  }
  std::vector<Sent> sent;
  std::vector<std::chrono::milliseconds> sentAt;
  std::function<void(CMesLU&)> tamper;
  Bed* m_clock = nullptr;

 private:
  std::mutex m_mutex;
  peers::UnitModel& m_model;
  CLockedQueue<CPackLU>& m_queue;
  IMessageSink& m_dialog;
};

class Procedure : public ::testing::Test {
 public:
  Procedure() { unit.m_clock = &bed; }
  // Runs the dialog's side until `until` holds and nothing is posted.
  void Pump(const std::function<bool()>& until) {
    while (auto m = bed.Next(until)) {
      if (m->id == NvramProcedure::kMsgCommand) procedure.OnCommand(m->code);
      if (m->id == NvramProcedure::kMsgProgress) procedure.OnProgress();
      if (m->id == NvramProcedure::kMsgPacket) procedure.OnDeviceState(queue);
    }
  }
  void Read() {
    procedure.StartRead();
    procedure.DialogReady();
    Pump([this] { return procedure.ReadEnded(); });
  }
  void ReadBack() {
    Pump([this] { return !procedure.ReadingBack(); });
  }

  peers::UnitModel model;
  Bed bed;
  CLockedQueue<CPackLU> queue;
  Unit unit{model, queue, bed};
  RecordingView view;
  RecordingLog log;
  NvramModel image{view, log};
  CDev device;
  CDevValues values;
  NvramProcedure procedure{{image, view, log, unit, bed, bed, device, values}};
};

std::vector<int> Upto(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}

TEST_F(Procedure, AResponsiveUnitIsReadWholeOnce) {
  Read();
  EXPECT_EQ(unit.States(), 1);
  EXPECT_EQ(unit.Words(), Upto(32));
  EXPECT_EQ(procedure.ProgressCounter(), 32);
  EXPECT_EQ(view.built, 1);
  EXPECT_EQ(view.progressPages, 1);
  EXPECT_EQ(view.progress.size(), 31u);  // the last word completes the read
  EXPECT_EQ(image.m_imageRead, model.nvram);
  EXPECT_EQ(image.m_image, model.nvram);
  EXPECT_EQ(image.m_imageDefault, model.nvramTool.defaults);
  EXPECT_TRUE(image.m_bDefaultsValid);
  EXPECT_EQ(procedure.UnitType(), 14u);
  EXPECT_EQ(procedure.UnitText().substr(procedure.UnitText().find(L" CM3")),
            L" CM3 (1a) v1.2.3 от 17.12.2025 codec STM32F103 v1.4");
  EXPECT_EQ(NvramProcedure::VersionText(values), L"1.2.3");
  EXPECT_EQ(bed.Elapsed(), 0ms);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_TRUE(log.lines.empty());
  // Once the pages are shown, what still comes is dropped, not piled up.
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t d[] = {0, 0, 0, 0};
    unit.Send(15, d);
  }
  Pump([] { return true; });
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_EQ(procedure.ProgressCounter(), 32);
}

TEST_F(Procedure, ASilentUnitIsAskedEveryFiveSecondsForHalfAMinute) {
  model.knobs.silent = true;
  Read();
  EXPECT_EQ(unit.States(), 6);
  EXPECT_TRUE(unit.Words().empty());
  EXPECT_EQ(unit.sentAt, (std::vector<std::chrono::milliseconds>{0ms, 5000ms, 10000ms, 15000ms, 20000ms, 25000ms}));
  EXPECT_EQ(view.noLink, 1);
  EXPECT_EQ(bed.Elapsed(), 30000ms);
  EXPECT_EQ(view.built, 0);
}

TEST_F(Procedure, AUnitWithoutNvramGetsNoWordRequest) {
  model.identity.capabilities = 0;
  Read();
  EXPECT_EQ(unit.States(), 1);
  EXPECT_TRUE(unit.Words().empty());
  EXPECT_EQ(view.unsupported, 1);
  EXPECT_EQ(view.built, 0);
  EXPECT_FALSE(procedure.NvramSupported());
}

TEST_F(Procedure, AnAnswerForAnotherWordIsStoredAndTheAwaitedOneAskedAgain) {
  // Word 3 is answered once as word 5.
  bool shifted = false;
  unit.tamper = [&](CMesLU& answer) {
    if (answer.DataAt(0) != 3 || shifted) return;
    shifted = true;
    const auto p = NvramRequest::ReadAnswerWithDefaults(5, static_cast<std::uint16_t>(model.nvram[10] | model.nvram[11] << 8),
                                                        model.nvramTool.defaults[10], model.nvramTool.defaults[11]);
    answer.Make(answer.DstLC(), answer.DstSlot(), answer.SrcLC(), answer.SrcSlot(), answer.Addr(), 26, 15, p);
  };
  Read();
  const std::vector<int> words = unit.Words();
  const std::vector<int> head(words.begin(), words.begin() + 6);
  EXPECT_EQ(head, (std::vector<int>{0, 1, 2, 3, 3, 4}));
  EXPECT_EQ(words.size(), 33u);
  EXPECT_EQ(view.built, 1);
  EXPECT_EQ(image.m_imageRead, model.nvram);
}

}  // namespace
}  // namespace vexo::nvram::test
