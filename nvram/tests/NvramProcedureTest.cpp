/*
 * Tests the reading, writing and read-back of a unit's NVRAM against a modelled unit, in virtual
 * time. Unit::Send hands a request to the model, puts the answer in the packet queue and posts a
 * message to Bed. Rig::Pump takes messages from Bed on the test's thread and calls the matching
 * handler of the procedure, whose own threads sleep in Bed::Wait. As the clock jumps only between
 * waits, half a minute of retries costs no real time and send times can be compared exactly. A
 * test shapes the unit through the model or `tamper`, pumps until a flag holds, then compares
 * image, view and requests.
 */
#include "nvram/NvramProcedure.h"

#include <gtest/gtest.h>

#include <atomic>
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
    // The code travels in an unsigned wParam; going back through the signed type of the same width
    // keeps a negative code, such as -1, negative.
    m_posted.push_back({message, static_cast<int>(static_cast<std::intptr_t>(wParam))});
    m_cv.notify_all();
  }
  TimePoint Now() override {
    std::lock_guard lock(m_mutex);
    return m_now;
  }
  bool Wait(Event& event, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(m_mutex);
    // A thread enters m_running when its first wait ends, so on that first wait this erases
    // nothing. Until the wait ends, the thread counts as a sleeper instead.
    m_running.erase(std::this_thread::get_id());
    const TimePoint deadline = m_now + timeout;
    const auto at = m_deadlines.insert(deadline);
    for (;;) {
      // The event is only polled; the real sleep is on m_cv, which both a clock jump and Wake
      // notify. Whoever sets an event must therefore call Wake too, or the sleeper stays where it
      // is until something else notifies.
      if (event.Wait(0ms)) break;
      if (m_now >= deadline) break;
      // Records the last wake after which this sleeper has looked at its event. After a later Wake
      // the number lags behind m_wakes, and Asleep stays false until the thread has looked again.
      m_blocked[std::this_thread::get_id()] = m_wakes;
      m_cv.notify_all();
      m_cv.wait(lock);
      m_blocked.erase(std::this_thread::get_id());
    }
    // Erased by iterator, not by value: two threads may share a deadline, and erasing the value
    // would drop the other one's entry as well.
    m_deadlines.erase(at);
    // Done under the same lock as the end of the wait, so the clock cannot jump between a thread's
    // waking and its next wait.
    m_running.insert(std::this_thread::get_id());
    ++m_ended;
    m_cv.notify_all();
    // True means woken before the deadline, false means the time ran out. An event noticed only
    // once the clock stands at the deadline counts as a timeout.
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
    // A thread that ended while still listed in m_running would keep Asleep false for good, and
    // the clock would never move again.
    m_running.erase(std::this_thread::get_id());
    m_cv.notify_all();
  }
  // The next message; when none is posted and every thread sleeps, time jumps to the nearest
  // deadline. Nothing once `done` holds while none is posted.
  std::optional<Message> Next(const std::function<bool()>& done) {
    std::unique_lock lock(m_mutex);
    for (;;) {
      // Posted messages come first, then `done`, and the clock last. The clock therefore stands
      // where it was when the condition came true, and a predicate that is always true just drains
      // the queue.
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
        // The count is read before the wait below releases the lock, so the ending of a wait
        // cannot be missed. The thread that ended it is then in m_running, which holds the clock
        // until it waits again or leaves.
        const std::uint64_t ended = m_ended;
        m_cv.wait(lock, [&] { return m_ended != ended; });
        continue;
      }
      // These 20 seconds are real time, not the bed's: they turn a thread that hangs outside Wait
      // into a test failure instead of an endless run.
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
    // A running thread may still post or set an event, so the clock must stand while there is one.
    // Without a sleeper there is no deadline, and the begin() that Next dereferences would be the
    // end.
    if (!m_running.empty() || m_blocked.empty() || m_blocked.size() != m_deadlines.size()) return false;
    return std::all_of(m_blocked.begin(), m_blocked.end(),
                       [this](const auto& b) { return b.second == m_wakes; });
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
    // A failed ASSERT returns from Send alone, not from the test, and leaves the request
    // unrecorded and unanswered.
    ASSERT_TRUE(mes.Make(1, 2, 3, 4, 1, NvramRequest::kKind, subkind, data));
    sent.push_back(
        {subkind, data.empty() ? -1 : data[0], std::vector<std::uint8_t>(data.begin(), data.end())});
    sentAt.push_back(m_clock ? m_clock->Elapsed() : 0ms);
    // Raised after both lists have their entry, so a thread that sees the count at n finds n
    // requests there.
    ++count;
    auto answer = m_model.Answer(mes);
    // A silent model leaves the request recorded but posts nothing, so the procedure's wait has to
    // run out.
    if (!answer) return;
    // By now the model has acted on the request. `tamper` changes the answer on its way back, and
    // may alter the model's bytes behind that answer too.
    if (tamper) tamper(*answer);
    CPackLU pack;
    ASSERT_TRUE(pack.Append(answer->Raw()));
    // The record must be in the queue before the message is posted, since the handler may run at
    // once on the test's thread.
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
    // Sub-kind 15 carries both reads and writes; the value 2 in the second data byte marks a
    // write. The sub-kind is compared first because a state request may have no data to index.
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
    return static_cast<int>(
        std::count_if(sent.begin(), sent.end(), [](const Sent& s) { return s.subkind == 0; }));
  }
  std::vector<Sent> sent;
  std::vector<std::chrono::milliseconds> sentAt;
  // Atomic rather than guarded by m_mutex: `done` reads it with the bed's lock held, while Send
  // takes the bed's lock with its own held. Locking here would reverse that order and could
  // deadlock.
  std::atomic<int> count{0};  // what another thread may watch
  std::function<void(CMesLU&)> tamper;
  Bed* m_clock = nullptr;

 private:
  std::mutex m_mutex;
  peers::UnitModel& m_model;
  CLockedQueue<CPackLU>& m_queue;
  IMessageSink& m_dialog;
};

// One procedure with its unit, its dialog's queue and clock, and what it works on.
struct Rig {
  Rig() { unit.m_clock = &bed; }
  // Runs the dialog's side until `until` holds and nothing is posted.
  void Pump(const std::function<bool()>& until) {
    // Next has released the bed's lock by the time a handler runs, so a handler may itself send,
    // post or wake a thread.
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

  // The declaration order matters. `unit` refers to model, queue and bed, and `procedure` to most
  // members above it; being last, it is destroyed first, while the things its threads use still
  // exist.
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

class Procedure : public ::testing::Test, public Rig {};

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
  // No wait had to run out: the answers alone drove the read, so the clock never jumped.
  EXPECT_EQ(bed.Elapsed(), 0ms);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_TRUE(log.lines.empty());
  // Once the pages are shown, what still comes is dropped, not piled up.
  for (int i = 0; i < 3; ++i) {
    // Four zero bytes make a plain read of word 0, which the model answers, so three records reach
    // the queue after the read has ended.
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
  // Six requests, each followed by five seconds of waiting: the last goes out at 25 s and the link
  // is given up at 30 s.
  EXPECT_EQ(unit.States(), 6);
  EXPECT_TRUE(unit.Words().empty());
  EXPECT_EQ(unit.sentAt,
            (std::vector<std::chrono::milliseconds>{0ms, 5000ms, 10000ms, 15000ms, 20000ms, 25000ms}));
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
    // Word w holds bytes 2w and 2w + 1, low byte first, so word 5 is bytes 10 and 11. The forged
    // answer carries that word's true data, and storing it does no harm to the image.
    const auto p = NvramRequest::ReadAnswerWithDefaults(
        5, static_cast<std::uint16_t>(model.nvram[10] | model.nvram[11] << 8), model.nvramTool.defaults[10],
        model.nvramTool.defaults[11]);
    answer.Make(answer.DstLC(), answer.DstSlot(), answer.SrcLC(), answer.SrcSlot(), answer.Addr(), 26, 15, p);
  };
  Read();
  const std::vector<int> words = unit.Words();
  const std::vector<int> head(words.begin(), words.begin() + 6);
  EXPECT_EQ(head, (std::vector<int>{0, 1, 2, 3, 3, 4}));
  // 32 words and one repeat of word 3. Word 5 is still asked for in its turn, although its data
  // came early.
  EXPECT_EQ(words.size(), 33u);
  EXPECT_EQ(view.built, 1);
  EXPECT_EQ(image.m_imageRead, model.nvram);
}

// A read where the unit's answers are changed on the way, one case at a time.
TEST_F(Procedure, WhatTheReadMakesOfTheUnitsData) {
  struct Case {
    const char* name;
    std::function<void(peers::UnitModel&)> unit;
    int built, unsupported, nvramError;
    bool defaultsValid;
    std::uint32_t type;
  };
  // Byte 0 divided by 10 gives a family: 12 / 10 is 1 and 93 / 10 is 9. With 22 state bytes,
  // family 9 leads to type 10, and family 1 under family 1 of D7 leads to type 0, which is
  // unsupported; under family 4 of D7 the type stays 14.
  const Case cases[] = {
      {"type from D22 and D23", [](peers::UnitModel&) {}, 1, 0, 0, true, 14},
      {"type 16", [](peers::UnitModel& u) { u.nvramTool.unitType = 16; }, 1, 0, 0, true, 16},
      {"22 bytes, family 1 of D7, byte 0 gives 12 / 10",
       [](peers::UnitModel& u) { u.nvramTool.stateBytes = 22; }, 0, 1, 0, true, 0},
      {"22 bytes, family 4 of D7",
       [](peers::UnitModel& u) {
         u.nvramTool.stateBytes = 22;
         u.identity.major = 4;
       },
       1, 0, 0, true, 14},
      {"22 bytes, family 1 of D7, byte 0 of family 9",
       [](peers::UnitModel& u) {
         u.nvramTool.stateBytes = 22;
         u.nvram[0] = u.nvramTool.defaults[0] = 93;
       },
       1, 0, 0, true, 10},
      {"without defaults", [](peers::UnitModel& u) { u.nvramTool.withDefaults = false; }, 1, 0, 0, false, 14},
      {"without defaults, timers blank",
       [](peers::UnitModel& u) {
         u.nvramTool.withDefaults = false;
         u.nvram[56] = 10, u.nvram[57] = u.nvram[58] = u.nvram[59] = 0;
       },
       0, 0, 1, false, 14},
      {"default byte 0 differs, timers blank",
       [](peers::UnitModel& u) {
         u.nvramTool.defaults[0] = 13;
         u.nvram[56] = 15, u.nvram[57] = u.nvram[58] = u.nvram[59] = 0;
       },
       0, 0, 1, false, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A Rig of its own per case, so that no image, flag or clock time carries over from the case
    // before.
    Rig r;
    c.unit(r.model);
    r.Read();
    RecordingView& v = r.view;
    EXPECT_EQ(v.built, c.built);
    EXPECT_EQ(v.unsupported, c.unsupported);
    // Blank timers are zeros in bytes 57 to 59 with 10 or 15 in byte 56. Only valid defaults can
    // fill them. Both rows that expect this error lack such defaults: one unit sends none, the
    // other's default byte 0 is 13 against the 12 read.
    EXPECT_EQ(v.nvramError, c.nvramError);
    EXPECT_EQ(r.image.m_bDefaultsValid, c.defaultsValid);
    EXPECT_EQ(r.procedure.UnitType(), c.type);
    // The words are read to the end even where no pages are built, because the verdict on type and
    // timers falls afterwards.
    EXPECT_EQ(r.image.m_imageRead, r.model.nvram);
    EXPECT_EQ(r.procedure.NvramSupported(), c.nvramError == 0);
  }
}

TEST_F(Procedure, BlankTimersTakeTheDefaultsAndTheWriteSendsThem) {
  model.nvram[56] = 10, model.nvram[57] = model.nvram[58] = model.nvram[59] = 0;
  model.nvramTool.defaults[56] = 10;  // the same as read: not written
  Read();
  ASSERT_EQ(view.built, 1);
  EXPECT_TRUE(procedure.TimersBlank());
  EXPECT_EQ(image.m_image[57], model.nvramTool.defaults[57]);
  // Nothing was edited here; the differences to write come from the defaults that replaced the
  // blank bytes in m_image but not in m_imageRead.
  EXPECT_TRUE(procedure.WriteImage());
  ReadBack();
  std::vector<std::uint32_t> addresses;
  for (const auto& w : model.nvramTool.writes) addresses.push_back(w.first);
  EXPECT_EQ(addresses, (std::vector<std::uint32_t>{57, 58, 59}));
  EXPECT_EQ(view.checked, (std::vector<RecordingView::Checked>{{true, {}}}));
}

TEST_F(Procedure, DefaultByteZeroUnlikeTheReadOneInvalidatesTheDefaults) {
  model.nvramTool.defaults[0] = 13;
  Read();
  EXPECT_EQ(view.built, 1);
  EXPECT_FALSE(image.m_bDefaultsValid);
  EXPECT_EQ(image.GetDefaultField(19), -1);
  EXPECT_EQ(log.lines,
            (std::vector<std::wstring>{
                L"Версия в NVRam и в значениях по-умолчанию байта 0 отличаются, NVRam: 12, default: 13"}));
}

TEST_F(Procedure, NonzeroCheckBitsAreShownAndTheDefaultsStillStored) {
  model.nvramTool.badCheckBits = true;
  Read();
  // One box per word, as the bits are checked in each of the 32 answers.
  EXPECT_EQ(view.boxes, std::vector<std::wstring>(32, L"Ноль не равен нулю!"));
  EXPECT_EQ(image.m_imageDefault, model.nvramTool.defaults);
  EXPECT_TRUE(image.m_bDefaultsValid);
}

TEST_F(Procedure, CutAndUntidyAnswersAreDropped) {
  procedure.StartRead();
  procedure.DialogReady();
  // The unit's first answer to word 0 is cut, lies about its length or names word 40.
  int round = 0;
  // Byte 8 of the raw message is its first data byte, the word number, so a length of 11 leaves
  // three of the four data bytes. After four spoilt answers the fifth passes unchanged.
  unit.tamper = [&](CMesLU& answer) {
    if (answer.Subkind() != 15 || answer.DataAt(0) != 0 || round > 3) return;
    const auto raw = answer.Raw();
    std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
    switch (round++) {
      case 0:
        bytes.resize(11);
        break;  // three data bytes
      case 1:
        bytes[8] = 40;
        break;  // word 40
      case 2:
        bytes[8] = 0x20 | 1;
        break;  // word 33
      default:
        bytes.back() = 0x20;
        break;  // marked
    }
    answer.SetRaw(bytes);
  };
  Pump([this] { return procedure.ReadEnded(); });
  EXPECT_EQ(view.built, 1);
  EXPECT_EQ(procedure.ProgressCounter(), 32);
  const std::vector<int> words = unit.Words();
  // One request and four repeats, one for each spoilt answer; none of them advanced the read.
  EXPECT_EQ(std::count(words.begin(), words.end(), 0), 5);
  EXPECT_EQ(image.m_imageRead, model.nvram);
  // A record whose messages do not fill it, and one cut inside a message, are dropped whole.
  CDevValues fresh;
  NvramModel other{view, log};
  CLockedQueue<CPackLU> q;
  CMesLU word;
  const auto p = NvramRequest::ReadAnswerWithDefaults(7, 0x1234, 1, 2);
  ASSERT_TRUE(word.Make(1, 2, 3, 4, 1, 26, 15, p));
  // The count in the second byte includes itself, hence the length plus one.
  std::vector<std::uint8_t> bytes{0, static_cast<std::uint8_t>(word.Length() + 1)};
  bytes.insert(bytes.end(), word.Raw().begin(), word.Raw().end());
  // One filler byte too many, one message byte too few, and a record that ends after the first
  // byte of its message.
  for (const std::size_t cut : {bytes.size() + 1, bytes.size() - 1, std::size_t{3}}) {
    std::vector<std::uint8_t> b = bytes;
    b.resize(cut, 5);
    CPackLU pack;
    pack.FromBytes(b);
    q.Put(pack);
  }
  {
    RecordingView v2;
    NvramModel m2{v2, log};
    CDev d2;
    // This procedure is never started: OnDeviceState alone parses the queue and stores the word,
    // so the result depends on nothing but the record.
    NvramProcedure p2{{m2, v2, log, unit, bed, bed, d2, fresh}};
    p2.OnDeviceState(q);
    EXPECT_FALSE(fresh.IsValid(7));
    EXPECT_EQ(p2.ProgressCounter(), 0);
    CPackLU whole;
    whole.FromBytes(bytes);
    q.Put(whole);
    p2.OnDeviceState(q);
    EXPECT_TRUE(fresh.IsValid(7));  // the same record, whole
  }
}

TEST_F(Procedure, TheWriteSendsTheDifferencesTableByteFirstAndReadsThemBack) {
  Read();
  ASSERT_EQ(view.built, 1);
  // Emptied so that Words and Writes below show only what the write and its read-back send.
  unit.sent.clear();
  EXPECT_TRUE(procedure.WriteImage());  // nothing changed
  EXPECT_TRUE(unit.sent.empty());
  EXPECT_FALSE(procedure.ReadingBack());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.lines[0].starts_with(L"Writing NVRam \n"));
  EXPECT_EQ(log.lines[0].find(L'*'), std::wstring::npos);
  const NvramImage before = image.m_imageRead;
  image.m_image[40] = 0xA5;
  image.m_image[3] = 1;
  image.m_image[17] = 0;
  image.m_image[0] = 99;  // another unit's version, from a file
  EXPECT_TRUE(procedure.WriteImage());
  EXPECT_FALSE(procedure.WriteImage());  // the first one is still being read back
  const auto writes = unit.Writes();
  ASSERT_EQ(writes.size(), 3u);
  // Byte 17 goes out ahead of 3 and 40, and the changed byte 0 is not sent at all. In the last
  // request 0x29 is 0xA5 >> 2, and the low bits 01 show up as 0x10 on top of the 0x08 that a zero
  // value leaves.
  EXPECT_EQ(writes[0].data, (std::vector<std::uint8_t>{17, 0x02, 0x08, 0}));
  EXPECT_EQ(writes[1].first, 3);
  EXPECT_EQ(writes[2].data, (std::vector<std::uint8_t>{40, 0x02, 0x18, 0x29}));
  EXPECT_EQ(image.m_imageRead, before);  // until the unit says so
  ReadBack();
  // A byte's word is its number halved: 3 gives 1, 17 gives 8 and 40 gives 20. They are read in
  // rising order, not in the order of the writes.
  EXPECT_EQ(unit.Words(), (std::vector<int>{1, 8, 20}));  // the words holding the bytes sent
  EXPECT_EQ(view.checked, (std::vector<RecordingView::Checked>{{true, {}}}));
  EXPECT_EQ(image.m_imageRead, model.nvram);
  EXPECT_EQ(image.m_image, model.nvram);
  EXPECT_EQ(model.nvram[0], 12);
  // The reboot.
  procedure.OnCommand(NvramProcedure::kCmdReboot);
  EXPECT_EQ(unit.sent.back().subkind, 18u);
  EXPECT_EQ(unit.sent.back().data, (std::vector<std::uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(model.nvramTool.reboots, 1);
}

TEST_F(Procedure, AWriteTheUnitDoesNotKeepIsNamed) {
  Read();
  ASSERT_EQ(view.built, 1);
  // The unit takes byte 21 as something else and drops byte 30.
  unit.tamper = [this](CMesLU& answer) {
    // Runs after each of the three writes, so whichever comes last, bytes 21 and 30 end up wrong.
    // m_imageRead still holds the old byte 30 because it changes only with the read-back.
    if (answer.Subkind() == 15 && (answer.DataAt(1) & 2)) {
      model.nvram[21] = 0x77;
      model.nvram[30] = image.m_imageRead[30];
    }
  };
  image.m_image[21] = 0x11;
  image.m_image[30] = 0x22;
  image.m_image[31] = 0x33;
  ASSERT_TRUE(procedure.WriteImage());
  ReadBack();
  EXPECT_EQ(view.checked, (std::vector<RecordingView::Checked>{{false, {21, 30}}}));
  EXPECT_EQ(image.m_imageRead[21], 0x77);  // what the unit reported
  EXPECT_EQ(image.m_imageRead[31], 0x33);
  EXPECT_EQ(log.lines.back(), L"NVRam write differs; bytes: 21 30");
}

TEST_F(Procedure, AWriteWithoutAnswerIsNotConfirmed) {
  Read();
  ASSERT_EQ(view.built, 1);
  const NvramImage before = image.m_imageRead;
  model.knobs.silent = true;
  image.m_image[5] = 0x42;
  const auto start = bed.Elapsed();
  ASSERT_TRUE(procedure.WriteImage());
  ReadBack();
  EXPECT_EQ(bed.Elapsed() - start, 30000ms);
  EXPECT_EQ(view.checked, (std::vector<RecordingView::Checked>{{false, {5}}}));
  EXPECT_EQ(image.m_imageRead, before);
  // The 32 words of the first read, then the word of byte 5 asked six times at five-second
  // intervals before the write is reported as unconfirmed.
  EXPECT_EQ(unit.Words().size(), 32u + 6u);
}

TEST_F(Procedure, TheBurstAsksEverythingOnceASecondAfterConnecting) {
  model.knobs.silent = true;
  procedure.StartBurst();
  // One state request and 32 words. The count itself notifies nobody; the bed tests it again when
  // the sending thread next waits or leaves.
  Pump([this] { return unit.count == 33; });
  EXPECT_EQ(unit.States(), 1);
  EXPECT_EQ(unit.Words(), Upto(32));
  EXPECT_EQ(unit.sentAt.front(), 1000ms);
}
}  // namespace
}  // namespace vexo::nvram::test
