/*
 * Checks where CReceive sends each kind of callback: to the input queue, the GUI message sink, the
 * tool dialogs or the forwarder to a unit. One Recorder plays all of these targets and also
 * supplies the mode word and closing flag that decide whether packets and events are dropped. A
 * test calls the sink directly and then reads the recorded lists. The last test calls it from four
 * threads, which is why the recording methods take a lock.
 */
#include "common/link/dsp/Receive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using vexo::S_OK;

namespace {

// `m` guards the recorded lists. `mode` and `closing` are atomics because they are read without
// that lock. The tests read the lists unlocked, which holds only while no callback is running.
struct Recorder : vexo::IInputEventQueue,
                  vexo::IToolDialogs,
                  vexo::IUnitForward,
                  vexo::IConsoleState,
                  vexo::IMessageSink {
  void Put(const vexo::InputEvent& e) override {
    std::lock_guard lock(m);
    queued.push_back(e);
  }
  void DispatchPacket(std::uint32_t lift, const CPackLU& p) override {
    std::lock_guard lock(m);
    dialogs.push_back(p);
    dialogLifts.push_back(lift);
  }
  void ForwardToLU(std::uint32_t unit, const CPackLU& p) override {
    std::lock_guard lock(m);
    forwarded.emplace_back(unit, p);
  }
  std::uint32_t ModeWord() const override { return mode; }
  bool Closing() const override { return closing; }
  void Post(std::uint32_t message, std::uintptr_t w, std::intptr_t l) override {
    std::lock_guard lock(m);
    posted.push_back({message, w, l});
  }
  // The same object fills all five slots, so one Recorder shows both where a call arrived and
  // where it did not.
  vexo::ReceiveTargets Targets() { return {this, this, this, this, this}; }

  struct Posted {
    std::uint32_t message;
    std::uintptr_t w;
    std::intptr_t l;
  };
  std::mutex m;
  std::vector<vexo::InputEvent> queued;
  std::vector<CPackLU> dialogs;
  std::vector<std::uint32_t> dialogLifts;
  std::vector<std::pair<std::uint32_t, CPackLU>> forwarded;
  std::vector<Posted> posted;
  std::atomic<std::uint32_t> mode{0};
  std::atomic<bool> closing{false};
};

// Byte i holds the value i, so a body that was shifted or cut at the wrong place compares unequal.
// Values would repeat from 256 bytes on; the longest body used here is 200.
vexo::Bytes Counting(std::size_t n) {
  vexo::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

TEST(Receive, PacketKindsReachTheirTargets) {
  Recorder r;
  CReceive sink(r.Targets());
  EXPECT_EQ(sink.Packet(13, 2, Counting(4)), S_OK);
  // Kind 0 is answered with S_OK but leaves no trace: the lists below hold only kinds 13, 26 and
  // 25.
  EXPECT_EQ(sink.Packet(0, 9, Counting(4)), S_OK);
  EXPECT_EQ(sink.Packet(26, 77, Counting(200)), S_OK);
  EXPECT_EQ(sink.Packet(25, 78, Counting(5)), S_OK);

  ASSERT_EQ(r.posted.size(), 1u);  // the profile result goes to the GUI thread, not the queue
  EXPECT_EQ(r.posted[0].message, 0x800Eu);
  EXPECT_EQ(r.posted[0].w, 2u);
  EXPECT_EQ(r.posted[0].l, 0);
  ASSERT_EQ(r.queued.size(), 2u);
  EXPECT_EQ(r.queued[0].kind, 26u);
  EXPECT_EQ(r.queued[0].id, 77u);
  // Of the 200 bytes sent, the first 128 are kept and `param` gives the kept length. The 5-byte
  // body of the next packet passes whole, with `param` 5.
  EXPECT_EQ(r.queued[0].param, 128u);
  EXPECT_EQ(r.queued[0].body, Counting(128));
  EXPECT_EQ(r.queued[1].param, 5u);
  EXPECT_EQ(r.queued[1].body, Counting(5));
}

TEST(Receive, EventBecomesAJournalEvent) {
  Recorder r;
  CReceive sink(r.Targets());
  const vexo::Bytes fault = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  const vexo::EventFields fields{1, 2, 3, 4, 5};
  // The key needs more than 32 bits, so a narrowing anywhere on the way would change it and fail
  // the comparison below.
  EXPECT_EQ(sink.Event(0x123456789A, 42, 45000.5, fault, fields, L"Текст", 9), S_OK);
  ASSERT_EQ(r.queued.size(), 1u);
  const auto& e = r.queued[0];
  EXPECT_EQ(e.kind, 0u);
  EXPECT_EQ(e.param, 0u);
  EXPECT_EQ(e.key, 0x123456789A);
  EXPECT_EQ(e.id, 42u);
  EXPECT_EQ(e.time.GetStatus(), vexo::OleDate::Status::Valid);
  EXPECT_EQ(e.time.Value(), 45000.5);
  // The expected bits come from parsing the same six bytes, so this checks that they are passed
  // on, not what each bit means.
  CFaultBits want;
  ASSERT_TRUE(want.Parse(fault));
  EXPECT_EQ(e.faultBits, want);
  EXPECT_EQ(e.fields, fields);
  EXPECT_EQ(e.text, L"Текст");
  EXPECT_EQ(e.origin, 9u);
}

TEST(Receive, AdministratorModeAndClosingDropPacketsAndEventsButNotToolData) {
  struct Case {
    const char* name;
    std::uint32_t mode;
    bool closing;
    bool dropped;
  };
  // Bit 0x2 alone decides on the mode side: 0x102 must drop just as 0x2 does, so comparing the
  // whole word with 2 would fail. The closing case uses mode 0 to show that the flag is enough by
  // itself.
  const Case cases[] = {{"operator", 0x1, false, false},
                        {"administrator", 0x2, false, true},
                        {"administrator among other bits", 0x102, false, true},
                        {"closing", 0, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.mode = c.mode;
    r.closing = c.closing;
    CReceive sink(r.Targets());
    sink.Packet(13, 1, {});
    sink.Packet(26, 1, Counting(3));
    sink.Event(1, 2, 3.0, {}, {}, L"", 0);
    sink.ToolData(7, Counting(10));
    // The two queued entries are the kind 26 packet and the event. Kind 13 is counted under
    // `posted` instead.
    EXPECT_EQ(r.queued.size(), c.dropped ? 0u : 2u);
    EXPECT_EQ(r.posted.size(), c.dropped ? 0u : 1u);
    EXPECT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.forwarded.size(), 1u);
  }
}

TEST(Receive, ToolDataGoesToDialogsThenToTheUnitsToolsCutTo63Bytes) {
  Recorder r;
  CReceive sink(r.Targets());
  sink.ToolData(7, Counting(100));
  ASSERT_EQ(r.dialogs.size(), 1u);
  EXPECT_EQ(r.dialogLifts, std::vector<std::uint32_t>{7});
  ASSERT_EQ(r.forwarded.size(), 1u);
  EXPECT_EQ(r.forwarded[0].first, 7u);
  const auto raw = r.forwarded[0].second.Raw();
  // From 100 bytes, those with values 0 to 62 remain. The dialogs get the same cut packet.
  EXPECT_EQ(vexo::Bytes(raw.begin(), raw.end()), Counting(63));
  const auto dialogRaw = r.dialogs[0].Raw();
  EXPECT_EQ(vexo::Bytes(dialogRaw.begin(), dialogRaw.end()), Counting(63));
}

TEST(Receive, CallbacksFromSeveralThreadsAllArrive) {
  Recorder r;
  CReceive sink(r.Targets());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        sink.Packet(26, 1, Counting(3));
        sink.ToolData(5, Counting(3));
      }
    });
  }
  // Joining first makes the unlocked reads below valid. Four threads with 50 rounds each must give
  // 200 entries per list, with none lost.
  for (auto& t : threads) t.join();
  EXPECT_EQ(r.queued.size(), 200u);
  EXPECT_EQ(r.forwarded.size(), 200u);
}

}  // namespace
