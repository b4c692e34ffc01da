// The page engine against the lift-unit model's IAP module: the host stands for the window and
// the link, hands every request to the model and its answer back to the engine, and records the
// requests byte for byte. Time is the test's: a wait that nothing answers jumps to its deadline,
// unless the test holds the clock and moves it by hand.
#include "tools/firmware/PageEngine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <set>

#include "common/link/v7/PackV7.h"
#include "platform/text/Text.h"
#include "tests/peers/unit/IapModule.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using flasmo::CPage;
using flasmo::Field;
using flasmo::Outcome;

// Two modes share one virtual time that starts at zero. In automatic mode a wait never sleeps: it
// lets the hook deliver what is due, or else moves the time to the deadline. In held mode it
// sleeps on the caller's condition variable until the test moves the time or something else wakes
// it. Lock order is the engine's lock first, then m_mutex.
class TestClock final : public flasmo::WaitClock {
 public:
  TimePoint Now() override {
    std::lock_guard lock(m_mutex);
    return m_now;
  }
  // Called with the engine's lock held in `lock`, which also guards what `ready` reads. Returns
  // false only when the deadline is reached with `ready` still false. An answer that is already
  // there ends the wait before any time passes, so immediate answers cost 0 ms.
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                 const std::function<bool()>& ready) override {
    while (!ready()) {
      if (m_auto) {
        // Time passes: what was due to come meanwhile comes first.
        if (beforeTimeout && beforeTimeout(lock, deadline)) continue;
        // The hook above must run without m_mutex, because DeliverLater calls SkipTo, which takes
        // it.
        std::lock_guard g(m_mutex);
        // std::max keeps the time from going back when the deadline is already past.
        m_now = std::max(m_now, deadline);
        return ready();
      }
      {
        std::lock_guard g(m_mutex);
        // The time is checked again after each wake, so an Advance that falls short of the
        // deadline puts the waiter back to sleep, and that sleep counts as one more wait.
        if (m_now >= deadline) return false;
        m_waiters.insert(&cv);
        ++m_waits;
      }
      m_changed.notify_all();
      // The engine's lock has been held since the time check and is released only inside this
      // wait. Advance needs the same lock, so it can't slip in between the check and the sleep.
      cv.wait(lock);
      std::lock_guard g(m_mutex);
      m_waiters.erase(&cv);
    }
    return true;
  }
  // Held: waits block until the test moves time or wakes them.
  void Hold() { m_auto = false; }
  // Moves time on and wakes the waiters under the engine's lock, so that no wake is lost.
  void Advance(std::chrono::milliseconds span, std::mutex& engineLock) {
    // Taken before m_mutex, in the same order as in WaitUntil; the reverse order could deadlock
    // with a waiter.
    std::lock_guard outer(engineLock);
    std::lock_guard g(m_mutex);
    m_now += span;
    for (auto* cv : m_waiters) cv->notify_all();
  }
  // Until `count` waits have begun since the start.
  void AwaitWaits(int count) {
    // Only sleeps in held mode are counted. The waits of a Refresh made before Hold leave the
    // count at 0, so the first wait after Hold is number 1. The 30 s are real time, a guard
    // against a hung test.
    std::unique_lock g(m_mutex);
    ASSERT_TRUE(m_changed.wait_for(g, 30s, [&] { return m_waits >= count; }));
  }
  // Time that passes before a held-back answer comes.
  void SkipTo(TimePoint at) {
    std::lock_guard g(m_mutex);
    m_now = std::max(m_now, at);
  }
  // Counted from the clock's creation. Fresh changes the host but not the clock, so tests that
  // loop over cases compare against a start value they took themselves.
  std::chrono::milliseconds Elapsed() {
    std::lock_guard lock(m_mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_now - TimePoint{});
  }
  // Returns true when it delivered something (with the lock released meanwhile).
  std::function<bool(std::unique_lock<std::mutex>&, TimePoint deadline)> beforeTimeout;

 private:
  // Guards the time, the waiter set and the wait count; m_auto is atomic because WaitUntil reads
  // it without this lock.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  TimePoint m_now{};
  std::atomic<bool> m_auto{true};
  std::set<std::condition_variable*> m_waiters;
  int m_waits = 0;
};

// The window and the link, with the unit model behind the link.
class UnitHost final : public flasmo::IFlasmoHost {
 public:
  vexo::peers::IapModule unit;
  // Not owned. Start sets it, and it must point to a live engine whenever an answer is delivered.
  flasmo::CFlasmoEngine* engine = nullptr;
  // Each fragment's acknowledgement comes after an older one (its own offset again).
  bool staleFirst = false;
  // The device falls back to its first page after an activation.
  bool activationFails = false;
  // Needed for late answers only; Start sets it along with the engine.
  TestClock* clock = nullptr;

  // The answer is worked out under m_mutex but delivered after the block, still inside this call.
  // Most exchanges are therefore complete before the engine begins to wait. An answer can instead
  // be missing, be held back in m_later or m_late, or be replaced by an older acknowledgement.
  void SendFrame(CPackV7& frame) override {
    std::optional<Bytes> answer;
    {
      std::lock_guard lock(m_mutex);
      EXPECT_EQ(frame.m_kind, 4);
      EXPECT_EQ(frame.m_subkind, 3);
      // The first data byte selects the service command and is checked below; the message proper,
      // with its code and page, starts one byte later.
      const Bytes message(frame.m_frame.begin() + kHeaderSizeV7 + 1, frame.m_frame.begin() + frame.m_len);
      // Any other command is taken as an identification request: it is noted in the events and
      // gets no answer.
      if (frame.m_frame[kHeaderSizeV7] != 0x83) {
        events.push_back("ident");
        return;
      }
      sent.push_back(message);
      // The code is written in decimal with its top bit kept. A load of page 2 in two fragments
      // gives "send 132/2" (0x84) and then "send 4/2".
      events.push_back("send " + std::to_string(message[0]) + "/" + std::to_string(message[1]));
      answer = unit.AnswerPlain(message);
      // Done after the model has answered, so the request itself looks successful and the failure
      // shows only when the engine asks which page runs.
      if (activationFails && message[0] == 5) unit.active = 1;
      // The restarting unit answers its first activation request late, and a repeat not at all.
      if (answer && unit.activateMs > 0 && message[0] == 5) {
        // A repeat must not move the time of the answer. With 12000 ms and a request at 0 s, the
        // answer stays due at 12 s even when the request is sent again at 10 s.
        if (!m_late) m_lateAt = clock->Now() + std::chrono::milliseconds(unit.activateMs);
        m_late = *answer;
        answer.reset();
      }
      if (answer && staleFirst && (message[0] & 0x7F) == 4) {
        // An acknowledgement with the fragment's own offset, as if for the fragment before it.
        // With four blocks to a fragment the first gets 0 here, while its real answer, 4, waits in
        // m_later.
        const Bytes stale{4, message[1], message[2], message[3]};
        m_later.push_back(*answer);
        answer = stale;
      }
    }
    // Outside the block above, because Deliver takes m_mutex itself and the mutex is not
    // recursive.
    if (answer) Deliver(*answer);
  }
  // Wraps the model's answer in a service frame, with 0x03 in front, and hands it to the engine on
  // the calling thread. The caller must hold neither m_mutex nor the engine's lock.
  void Deliver(const Bytes& answer) {
    CPackV7 frame;
    frame.m_kind = 4;
    frame.m_subkind = 3;
    frame.PackHeader();
    Bytes data{0x03};
    data.insert(data.end(), answer.begin(), answer.end());
    frame.AppendData(data);
    {
      std::lock_guard lock(m_mutex);
      // Bytes 2 and 3 are read as a little-endian number, which is the block offset in an
      // acknowledgement; answers shorter than four bytes are noted with 0.
      events.push_back("answer " + std::to_string(answer[0]) + " " +
                       std::to_string(answer.size() > 3 ? answer[2] | answer[3] << 8 : 0));
    }
    engine->OnPacket(frame);
  }
  // The clock's hook: the held-back answers arrive, a late one at its time when the wait lasts
  // that long.
  bool DeliverLater(std::unique_lock<std::mutex>& engineLock, flasmo::WaitClock::TimePoint deadline) {
    std::deque<Bytes> due;
    {
      std::lock_guard lock(m_mutex);
      due.swap(m_later);
      if (m_late && m_lateAt <= deadline) {
        clock->SkipTo(m_lateAt);
        due.push_back(*m_late);
        m_late.reset();
      }
    }
    if (due.empty()) return false;
    // The engine's lock is released around the deliveries and taken again before returning, since
    // the clock goes on to test the condition under it.
    engineLock.unlock();
    for (const auto& a : due) Deliver(a);
    engineLock.lock();
    return true;
  }
  // Lines meant for a message box go into both lists, so `reports` holds every line and `boxes`
  // only the boxed ones.
  void Report(const std::wstring& line, bool box) override {
    std::lock_guard lock(m_mutex);
    reports.push_back(line);
    if (box) boxes.push_back(line);
  }
  void SetText(int page, Field field, const std::wstring& text) override {
    std::lock_guard lock(m_mutex);
    texts[{page, field}] = text;
  }
  void SetButton(int page, const std::wstring& caption) override {
    std::lock_guard lock(m_mutex);
    buttons[page] = caption;
  }
  void EnableButton(int, bool) override {}
  void SetBox(int page, bool checked, bool) override {
    std::lock_guard lock(m_mutex);
    boxesChecked[page] = checked;
  }
  void ForgetGrants() override { Event("forget"); }
  void ClosePort() override { Event("close"); }
  void OpenPort() override { Event("open"); }
  bool ActionEnded(int page, int action, Outcome outcome) override {
    std::lock_guard lock(m_mutex);
    ended.push_back({page, action, outcome});
    m_cv.notify_all();
    return true;
  }
  void Activated() override { Event("activated"); }
  void StopAsCurrent(const std::wstring& line) override { Report(line, false); }

  struct End {
    int page, action;
    Outcome outcome;
  };
  // `count` is the total since the host was made, not the number of new ends, and the result is
  // the latest end. After a Refresh a count of 1 is already met, so a test that wants the next
  // action's end passes 2 or makes sure the worker has finished first.
  End AwaitEnd(std::size_t count = 1) {
    std::unique_lock lock(m_mutex);
    EXPECT_TRUE(m_cv.wait_for(lock, 30s, [&] { return ended.size() >= count; }));
    return ended.empty() ? End{-1, -1, Outcome::kFailed} : ended.back();
  }
  void Event(const std::string& e) {
    std::lock_guard lock(m_mutex);
    events.push_back(e);
  }
  // The top bit is masked off, so code 4 finds both the 0x84 fragments and the closing 0x04 one.
  std::vector<Bytes> Sent(std::uint8_t code) {
    std::lock_guard lock(m_mutex);
    std::vector<Bytes> out;
    for (const auto& m : sent)
      if ((m[0] & 0x7F) == code) out.push_back(m);
    return out;
  }
  bool Reported(const std::wstring& part) {
    std::lock_guard lock(m_mutex);
    for (const auto& r : reports)
      if (r.find(part) != std::wstring::npos) return true;
    return false;
  }
  // A field that was never set reads as an empty text.
  std::wstring Text(int page, Field f) {
    std::lock_guard lock(m_mutex);
    return texts[{page, f}];
  }

  // The tests read these records directly, without the mutex. That holds only while the worker is
  // finished or asleep in a held wait; Run makes sure of it by calling Cancel before it returns.
  std::vector<Bytes> sent;
  std::vector<std::string> events;
  std::vector<std::wstring> reports, boxes;
  std::map<std::pair<int, Field>, std::wstring> texts;
  std::map<int, std::wstring> buttons;
  std::map<int, bool> boxesChecked;
  std::vector<End> ended;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Bytes> m_later;
  std::optional<Bytes> m_late;
  // Has a meaning only while m_late is set.
  flasmo::WaitClock::TimePoint m_lateAt;
};

// The engine refers to the host and the clock, so it must go first. The members are declared in
// the order clock, host, engine for that reason, as destruction runs backwards.
class PageEngine : public ::testing::Test {
 protected:
  void Start(flasmo::FlasmoSettings settings = {}) {
    m_engine = std::make_unique<flasmo::CFlasmoEngine>(*m_host, settings, m_clock);
    m_host->engine = m_engine.get();
    m_host->clock = &m_clock;
    // Set before the link opens, thus before any action can start a wait. It looks up m_host at
    // each call, so it follows a host replaced by Fresh.
    m_clock.beforeTimeout = [this](std::unique_lock<std::mutex>& lock,
                                   flasmo::WaitClock::TimePoint deadline) {
      return m_host->DeliverLater(lock, deadline);
    };
    m_engine->SetLinkOpen(true);
  }
  void Fresh() {
    // The engine must end before the host it refers to is replaced.
    m_engine.reset();
    m_host = std::make_unique<UnitHost>();
  }
  void TearDown() override {
    m_engine.reset();
    std::filesystem::remove(m_path);
  }
  // Runs one action to its end. The ends are counted from those already recorded, so Run can be
  // called repeatedly on one host. With the default endCount of 0 it waits for the next end.
  UnitHost::End Run(int page, int action, std::size_t endCount = 0) {
    const std::size_t before = m_host->ended.size();
    EXPECT_TRUE(m_engine->Page(page).Ask(action));
    const UnitHost::End end = m_host->AwaitEnd(endCount ? endCount : before + 1);
    m_engine->Page(page).Cancel();  // nothing to cancel: waits for the worker's last steps
    return end;
  }
  // The model's module read by page 0, so that K and the page count are known.
  void Refresh() { ASSERT_EQ(Run(0, CPage::kRefresh).outcome, Outcome::kDone); }
  std::filesystem::path File(const Bytes& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before its path is returned. Each call overwrites the previous image.
    std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return m_path;
  }

  TestClock m_clock;
  std::unique_ptr<UnitHost> m_host = std::make_unique<UnitHost>();
  std::unique_ptr<flasmo::CFlasmoEngine> m_engine;
  // The process id keeps test processes that run side by side from sharing an image file.
  std::filesystem::path m_path =
      std::filesystem::temp_directory_path() / ("flasmo_engine_" + std::to_string(::getpid()) + ".B2A");
};

// A missing or zero size counts as one block, and a large one is cut to a limit that depends on
// the device code: 40 becomes 31 for code 0 and 29 for code 2. The host is kept between cases;
// only the engine is new.
TEST_F(PageEngine, FragmentSizeFromTheModuleParameters) {
  const struct {
    const char* name;
    int reported;  // -1: the answer has only four bytes
    int device, expected;
  } cases[] = {
      {"four bytes", -1, 0, 1}, {"zero", 0, 0, 1},        {"eight", 8, 0, 8},
      {"40 unit", 40, 0, 31},   {"40 device", 40, 2, 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    flasmo::FlasmoSettings s;
    s.deviceCode = c.device;
    m_host->unit.fragmentBlocks = c.reported;
    Start(s);
    Refresh();
    EXPECT_EQ(m_engine->FragmentBlocks(), c.expected);
    m_engine.reset();
  }
}

TEST_F(PageEngine, RefreshReadsModuleAndEveryDescriptorIntoTheRows) {
  m_host->unit.pages.resize(4);
  // The model's vector counts from 0 and the protocol's pages from 1, so pages[1] is page 2.
  m_host->unit.pages[1].state = 0x55;
  Start();
  Refresh();
  std::vector<int> descriptors;
  for (const auto& m : m_host->Sent(2)) descriptors.push_back(m[1]);
  EXPECT_EQ(descriptors, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(m_host->Text(0, Field::kHardware), L"42");  // the loader's hardware part at the end
  EXPECT_EQ(m_host->Text(1, Field::kState), L"4096");
  EXPECT_EQ(m_host->Text(1, Field::kDescriptor), L"LIFT-1");
  EXPECT_EQ(m_host->Text(2, Field::kState), L"Пусто");
  EXPECT_EQ(m_host->Text(3, Field::kState), L"Мусор");
  EXPECT_EQ(m_host->buttons[1], L"Нет действий");  // the active page
  EXPECT_EQ(m_host->buttons[2], L"Загрузить");
  // Row 5 lies beyond the four pages, yet it gets its caption without a descriptor request.
  EXPECT_EQ(m_host->buttons[5], L"Отсутствует");
  // Page states belong to the engine and are read under its lock.
  std::lock_guard lock(m_engine->Lock());
  EXPECT_EQ(m_engine->Page(2).PageState(), CPage::kEmpty);
  EXPECT_EQ(m_engine->Page(3).PageState(), CPage::kMustClear);
  EXPECT_TRUE(m_engine->Page(1).Active());
}

// A block is 32 bytes and offsets count blocks. With K = 4 a fragment carries 128 bytes: 384 bytes
// go as three fragments at offsets 0, 4 and 8, and 416 bytes add a fourth of 32 bytes at offset
// 12.
TEST_F(PageEngine, LoadSendsTheFileInFragmentsOfKBlocks) {
  const struct {
    const char* name;
    int k;
    std::size_t bytes, fragments, lastBytes;
  } cases[] = {
      {"multiple of K blocks", 4, 3 * 128, 3, 128},
      {"one block more", 4, 3 * 128 + 32, 4, 32},
      {"K of one", 1, 3 * 32, 3, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    m_host->unit.fragmentBlocks = c.k;
    m_host->unit.pages[1].state = 0x55;
    Start();
    Refresh();
    const Bytes image = vexo::peers::IapImage(0x2A, 9, "NEW-2", c.bytes);
    m_engine->Page(2).SetImagePath(File(image));
    EXPECT_EQ(Run(2, CPage::kLoad).outcome, Outcome::kDone);
    const auto fragments = m_host->Sent(4);
    ASSERT_EQ(fragments.size(), c.fragments);
    Bytes written;
    for (std::size_t i = 0; i < fragments.size(); ++i) {
      const Bytes& f = fragments[i];
      const std::size_t offset = i * static_cast<std::size_t>(c.k);
      // The top bit says that more fragments follow; only the last one goes without it.
      EXPECT_EQ(f[0], i + 1 == fragments.size() ? 0x04 : 0x84);
      EXPECT_EQ(f[1], 2);
      EXPECT_EQ(f[2] | f[3] << 8, offset);
      // The four bytes in front are the code, the page and the offset. Joined together, the rest
      // must give the file back unchanged.
      written.insert(written.end(), f.begin() + 4, f.end());
    }
    EXPECT_EQ(fragments.back().size() - 4, c.lastBytes);
    EXPECT_EQ(written, image);
    EXPECT_EQ(m_host->unit.pages[1].state, 0xAA);
    EXPECT_EQ(m_host->Text(2, Field::kDescriptor), L"NEW-2");
    m_engine.reset();
  }
}

TEST_F(PageEngine, OlderAcknowledgementIsWaitedPastWithoutATry) {
  m_host->unit.pages[1].state = 0x55;
  Start();
  Refresh();
  m_host->staleFirst = true;
  m_engine->Page(2).SetImagePath(File(vexo::peers::IapImage(0x2A, 9, "NEW-2", 2 * 128)));
  EXPECT_EQ(Run(2, CPage::kLoad).outcome, Outcome::kDone);
  EXPECT_EQ(m_host->Sent(4).size(), 2u);  // no fragment sent again
  // The second fragment goes only once the first's real acknowledgement (offset 4) has come.
  const auto& e = m_host->events;
  // The second fragment's older acknowledgement also reads "answer 4 4", but it comes after "send
  // 4/2". If the engine took the first stale answer as real, the first match would lie behind the
  // send and the comparison would fail.
  const auto real = std::find(e.begin(), e.end(), "answer 4 4");
  const auto second = std::find(e.begin(), e.end(), "send 4/2");
  ASSERT_NE(real, e.end());
  EXPECT_LT(real - e.begin(), second - e.begin());
  // No wait has run to its deadline, not even during the Refresh.
  EXPECT_EQ(m_clock.Elapsed(), 0ms);
}

TEST_F(PageEngine, SkippedAcknowledgementStopsTheLoad) {
  m_host->unit.pages[1].state = 0x55;
  Start();
  Refresh();
  // The model acknowledges one block too many: 5 instead of 4 after the first fragment. Unlike an
  // older offset, which is waited past, one ahead of the expected value ends the load without a
  // resend.
  m_host->unit.ackShift = 1;
  m_engine->Page(2).SetImagePath(File(vexo::peers::IapImage(0x2A, 9, "NEW-2", 3 * 128)));
  EXPECT_EQ(Run(2, CPage::kLoad).outcome, Outcome::kFailed);
  EXPECT_EQ(m_host->Sent(4).size(), 1u);
  EXPECT_TRUE(m_host->Reported(L"Нарушение фрагментации данных - ожидаемый номер фрагмента 4, полученный 5"));
  // The row then asks the device what the page holds.
  const Bytes last = m_host->sent.back();
  EXPECT_EQ(last, (Bytes{2, 2}));
  EXPECT_EQ(m_host->sent[m_host->sent.size() - 2], (Bytes{6, 2}));
}

TEST_F(PageEngine, SilenceGivesFourResendsThenTheWaitText) {
  Start();
  Refresh();
  m_host->unit.silentCode = 3;
  m_host->unit.pages[2].state = 0x13;
  const auto start = m_clock.Elapsed();
  EXPECT_EQ(Run(3, CPage::kClear).outcome, Outcome::kFailed);
  EXPECT_EQ(m_host->Sent(3), (std::vector<Bytes>(5, Bytes{3, 3})));
  // One send and four resends, each waited for 10 s.
  EXPECT_EQ(m_clock.Elapsed() - start, 50s);
  EXPECT_TRUE(m_host->Reported(L"Нет ответа на запрос очистки страницы 3"));
  // Silence is reported as a plain line, without a message box.
  EXPECT_TRUE(m_host->boxes.empty());
}

TEST_F(PageEngine, LostAnswersAreMadeUpByResends) {
  m_host->unit.pages[2].state = 0x13;
  Start();
  Refresh();
  m_host->unit.lostAnswers = 2;
  EXPECT_EQ(Run(3, CPage::kClear).outcome, Outcome::kDone);
  // Two answers are lost and the third send gets its answer, which is still within the five tries.
  EXPECT_EQ(m_host->Sent(3).size(), 3u);
  EXPECT_EQ(m_host->Text(3, Field::kState), L"Пусто");
}

TEST_F(PageEngine, AnswersThatFailTheAction) {
  const struct {
    const char* name;
    std::function<void(vexo::peers::IapModule&)> knob;
    const wchar_t* report;
    const wchar_t* frame;  // the answer's command, code and page in hex
  } cases[] = {
      {"device error", [](auto& u) { u.errorCode = 1, u.errorOn = 3; },
       L"Очистка страницы произошла с ошибкой (1) Попытка записать в нестертую страницу памяти",
       L" 03 83 03 00 00 01"},
      {"unknown error", [](auto& u) { u.errorCode = 40, u.errorOn = 3; }, L"(40) ???", L" 03 83 03"},
      {"short descriptor", [](auto& u) { u.cutValues = 10; },
       L"Сообщение с описателем страницы памяти искажено", L" 03 02 03"},
  };
  // The knob is turned only after the Refresh, which has to succeed first. In the short descriptor
  // case the clearing itself is answered, and the action fails on the descriptor read that follows
  // (code 2 in the frame). In the error cases the code appears as 83, which is 3 with the error
  // bit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    m_host->unit.pages[2].state = 0x13;
    Start();
    Refresh();
    c.knob(m_host->unit);
    EXPECT_EQ(Run(3, CPage::kClear).outcome, Outcome::kFailed);
    // Stops the test here if there is no box, since front() on an empty vector is undefined.
    ASSERT_FALSE(m_host->boxes.empty());
    EXPECT_NE(m_host->boxes.front().find(c.report), std::wstring::npos)
        << vexo::ToUtf8(m_host->boxes.front());
    EXPECT_NE(m_host->boxes.front().find(c.frame), std::wstring::npos);
    m_engine.reset();
  }
}

TEST_F(PageEngine, ShortModuleAnswerFailsTheRefresh) {
  // Set before the first request, so the module's own answer is the one cut short; Run is used
  // because Refresh would demand success.
  m_host->unit.cutValues = 3;
  Start();
  EXPECT_EQ(Run(0, CPage::kRefresh).outcome, Outcome::kFailed);
  EXPECT_TRUE(m_host->Reported(L"Сообщение с обобщенными параметрами модуля IAP искажено"))
      << (m_host->reports.empty() ? "" : vexo::ToUtf8(m_host->reports.back()));
  EXPECT_TRUE(m_host->Sent(2).empty());  // no page is read
}

TEST_F(PageEngine, DeviceErrorIsRecordedOnlyByThePageItAnswers) {
  m_host->unit.pages[2].state = 0x13;
  Start();
  Refresh();
  // Every answer from here on carries the error bit, the page's own and the failure's queries.
  m_host->unit.errorCode = 8;
  EXPECT_EQ(Run(3, CPage::kClear).outcome, Outcome::kFailed);
  std::lock_guard lock(m_engine->Lock());
  for (int page = 0; page < flasmo::CFlasmoEngine::kPages; ++page) {
    SCOPED_TRACE(page);
    // The condition lets page 3 pass with either value; it is the other rows, page 0 included,
    // that must stay without the error.
    EXPECT_FALSE(m_engine->Page(page).DeviceError() && page != 3);
  }
}

TEST_F(PageEngine, BatchChecksTheImageAgainstTheDevicesProcessors) {
  // The device: localisation 1, processor 1 of execution 2, data of 1 January 2000 (UTC).
  const std::uint32_t deviceDate = 3155673600u;
  Bytes withDate{0, 0, 0, 1, 1, 1, 2, 0, 0, 0, 'T'};
  for (int i = 0; i < 4; ++i) withDate.push_back(static_cast<std::uint8_t>(deviceDate >> (8 * i)));
  // Each later row changes one value of the first, fitting row. 946684801 is one second newer than
  // the device's data; the equal date brings a warning line, but the action still counts as done.
  const struct {
    const char* name;
    int local, numProc, typProc;
    std::int64_t create;  // the file's, seconds since 1970
    Outcome outcome;
    const wchar_t* report;  // none: no line
  } cases[] = {
      {"fits, newer data", 1, 1, 2, 946684801, Outcome::kDone, nullptr},
      {"localisation", 3, 1, 2, 946684801, Outcome::kFailed,
       L"Неверная локализация (вариант) микропрограммы, нужна 1, в файле 3"},
      {"processor", 1, 5, 2, 946684801, Outcome::kFailed,
       L"Микропрограмма для недопустимого номера процессора 5"},
      {"execution", 1, 1, 4, 946684801, Outcome::kFailed, L"исполнения процессора, нужно 2, в файле 4"},
      {"same data", 1, 1, 2, 946684800, Outcome::kDone, L"stop with warning, exitcode=3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    m_host->unit.processors = withDate;
    flasmo::FlasmoSettings s;
    s.batch = true;
    s.unitIdent = 77;
    s.trailer.local = c.local, s.trailer.numProc = c.numProc, s.trailer.typProc = c.typProc;
    s.trailer.create = c.create;
    s.trailer.version[1] = 4, s.trailer.version[2] = 5, s.trailer.version[3] = 6;
    // Equal to the version in the trailer, so that the version is no reason for a different
    // outcome between the cases.
    s.firmwareVersion = {4, 5, 6};
    Start(s);
    EXPECT_EQ(Run(0, CPage::kRefresh).outcome, c.outcome);
    EXPECT_EQ(m_host->Sent(7).size(), 1u);
    if (c.report)
      EXPECT_TRUE(m_host->Reported(c.report));
    else
      EXPECT_TRUE(m_host->reports.empty()) << vexo::ToUtf8(m_host->reports.front());
  }
}

TEST_F(PageEngine, BadFilesAreRefusedBeforeAnyFragment) {
  const struct {
    const char* name;
    // 0 writes an empty file, and SIZE_MAX selects a path that is never written.
    std::size_t bytes;  // 0: no file
    const wchar_t* report;
  } cases[] = {
      {"length", 100, L"Длина файла образа микропрограммы не кратна 32"},
      {"above 2 MiB", (std::size_t{2} << 20) + 32, L"больше 2 МБ"},
      {"empty", 0, L"пуст"},
      {"missing", SIZE_MAX, L"Ошибка при открытии файла"},
  };
  m_host->unit.pages[1].state = 0x55;
  Start();
  Refresh();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes == SIZE_MAX)
      m_engine->Page(2).SetImagePath(m_path.string() + ".none");
    else
      m_engine->Page(2).SetImagePath(File(Bytes(c.bytes, 1)));
    EXPECT_EQ(Run(2, CPage::kLoad).outcome, Outcome::kFailed);
    EXPECT_TRUE(m_host->Reported(c.report));
    EXPECT_TRUE(m_host->Sent(4).empty());
  }
}

TEST_F(PageEngine, ActivationWaitsForTheRestartAndChecksThePageRuns) {
  const struct {
    const char* name;
    int kind;
    std::chrono::milliseconds restart;
    bool portCycled;
  } cases[] = {{"serial", 0, 14000ms, true}, {"network", 1, 10000ms, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    m_host->unit.pages[1].state = 0xAA;
    m_host->unit.pages[1].image = vexo::peers::IapImage(0x2A, 9, "NEW-2", 128);
    flasmo::FlasmoSettings s;
    s.connectKind = c.kind;
    Start(s);
    Refresh();
    const auto start = m_clock.Elapsed();
    EXPECT_EQ(Run(2, CPage::kActivate).outcome, Outcome::kDone);
    // The model answers the request at once, so the whole span is the wait for the restart.
    EXPECT_EQ(m_clock.Elapsed() - start, c.restart);
    EXPECT_EQ(m_host->unit.active, 2);
    const auto& e = m_host->events;
    EXPECT_EQ(std::count(e.begin(), e.end(), "close"), c.portCycled ? 1 : 0);
    EXPECT_EQ(std::count(e.begin(), e.end(), "open"), c.portCycled ? 1 : 0);
    EXPECT_EQ(e.back(), "ident");
    // The identification request must be the very last step, after the window has been told of the
    // activation.
    EXPECT_EQ(e[e.size() - 2], "activated");
    m_engine.reset();
  }
}

// One try waits 10 s. An answer at 9 s comes within it: 9 + 10 s of restart = 19 s. One at 12 s
// misses it, the request is repeated at 10 s, and the first request's answer ends the second wait:
// 12 + 10 = 22 s.
TEST_F(PageEngine, LateActivationAnswerWithinOrPastTheWait) {
  m_host->unit.pages[1].state = 0xAA;
  flasmo::FlasmoSettings s;
  s.connectKind = 1;
  Start(s);
  Refresh();
  const struct {
    const char* name;
    int lateMs;
    std::size_t sends;
    std::chrono::milliseconds elapsed;  // the answer's wait, then the restart
  } cases[] = {{"within the wait", 9000, 1, 19s}, {"after it", 12000, 2, 22s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_host->unit.activateMs = c.lateMs;
    // The cases share one engine and one model, and the first leaves page 2 running, so page 1 is
    // made the active one again; the sends are counted from a base for the same reason.
    m_host->unit.active = 1;
    const auto sends = m_host->Sent(5).size();
    const auto start = m_clock.Elapsed();
    EXPECT_EQ(Run(2, CPage::kActivate).outcome, Outcome::kDone);
    EXPECT_EQ(m_host->Sent(5).size() - sends, c.sends);
    EXPECT_EQ(m_clock.Elapsed() - start, c.elapsed);
  }
}

TEST_F(PageEngine, ActivationOfAPageThatDoesNotRunFails) {
  m_host->unit.pages[1].state = 0xAA;
  m_host->activationFails = true;
  Start();
  Refresh();
  EXPECT_EQ(Run(2, CPage::kActivate).outcome, Outcome::kFailed);
  EXPECT_TRUE(m_host->Reported(L"Страница 2 не стала активной"));
}

TEST_F(PageEngine, CancelEndsALoadAtOnceAndAsksForThePage) {
  m_host->unit.pages[1].state = 0x55;
  Start();
  Refresh();
  m_host->unit.silentCode = 4;
  // Held only after the Refresh. From here time stands still, so a cancel that needed a deadline
  // to pass would never end.
  m_clock.Hold();
  m_engine->Page(2).SetImagePath(File(vexo::peers::IapImage(0x2A, 9, "NEW-2", 3 * 128)));
  ASSERT_TRUE(m_engine->Page(2).Ask(CPage::kLoad));
  m_clock.AwaitWaits(1);
  const auto start = m_clock.Elapsed();
  m_engine->Page(2).Cancel();
  // The Refresh has already recorded one end, so this does not wait; the latest end is the load's
  // because Cancel has waited for the worker.
  EXPECT_EQ(m_host->AwaitEnd().outcome, Outcome::kCancelled);
  EXPECT_EQ(m_clock.Elapsed(), start);
  EXPECT_EQ(m_host->Sent(4).size(), 1u);
  const auto n = m_host->sent.size();
  // The half-written page is cleared, then its descriptor is read. Both are answered inside the
  // send, so neither needs the held clock to move.
  EXPECT_EQ(m_host->sent[n - 2], (Bytes{3, 2}));
  EXPECT_EQ(m_host->sent[n - 1], (Bytes{2, 2}));
  EXPECT_EQ(m_host->Text(2, Field::kState), L"Отмена");
}

TEST_F(PageEngine, CancelDuringTheRestartOpensThePortAgain) {
  m_host->unit.pages[1].state = 0xAA;
  Start();
  Refresh();
  m_clock.Hold();
  ASSERT_TRUE(m_engine->Page(2).Ask(CPage::kActivate));
  m_clock.AwaitWaits(1);
  m_clock.Advance(500ms, m_engine->Lock());
  // The second wait begins only after the worker has woken from the 500 ms step, so the cancel
  // meets it asleep again.
  m_clock.AwaitWaits(2);
  m_engine->Page(2).Cancel();
  EXPECT_EQ(m_host->AwaitEnd().outcome, Outcome::kCancelled);
  const auto& e = m_host->events;
  EXPECT_EQ(std::count(e.begin(), e.end(), "open"), 1);
  // The unit may have restarted: it is identified anew.
  EXPECT_EQ(e.back(), "ident");
}

TEST_F(PageEngine, LostLinkEndsTheWaitQuietly) {
  Start();
  Refresh();
  m_host->unit.silentCode = 3;
  m_host->unit.pages[2].state = 0x13;
  m_clock.Hold();
  ASSERT_TRUE(m_engine->Page(3).Ask(CPage::kClear));
  m_clock.AwaitWaits(1);
  // Taken while the worker sleeps in its wait, so the list can't change under the read.
  const auto reports = m_host->reports.size();
  m_engine->SetLinkOpen(false);
  // The Refresh was the first end and the clearing is the second. A lost link counts as a failure,
  // not a cancel, and adds neither a report nor a resend.
  EXPECT_EQ(m_host->AwaitEnd(2).outcome, Outcome::kFailed);
  m_engine->Page(3).Cancel();
  EXPECT_EQ(m_host->reports.size(), reports);
  EXPECT_EQ(m_host->Sent(3).size(), 1u);
}

}  // namespace
