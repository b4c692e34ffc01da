// Synchronous requests on the dispatcher link: waits on a driven clock, replies matched by type
// and identifier, texts in parts both ways and the change-of-user proof.
#include <future>

#include <gtest/gtest.h>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/disp/SendDisp.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/DispLinkSupport.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

using namespace std::chrono_literals;
using vexo::test::CaptureLink;
using vexo::test::DrivenPump;
using vexo::test::ManualTicks;
using vexo::test::PeerDatagram;
using Strings = std::vector<std::string>;

// Keeps every call in order. The lock lets the thread that handles frames add calls while another
// thread reads them.
class RecordingDisplay : public vexo::LinkDisplay {
 public:
  void ShowWait(int part, int last) override {
    std::lock_guard lock(m_mutex);
    m_calls.emplace_back(part, last);
  }
  // Hands back a copy made under the lock, so the caller can look through it while more calls come
  // in.
  std::vector<std::pair<int, int>> Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<int, int>> m_calls;
};

// Records each text part that reaches OnTextPart as one string of identifier, code, part, text and
// last flag. A last part 1 with identifier 8 and code 3 gives "8/3/1/other/1", so one comparison
// covers all five values.
class TextPartLink : public CaptureLink {
 public:
  using CaptureLink::CaptureLink;
  // Stops the link while this class's override, mutex and list still exist. Once a base destructor
  // runs they are gone, and a late call to OnTextPart would no longer reach them.
  ~TextPartLink() override { Stop(); }
  void OnTextPart(std::uint32_t id, std::uint8_t code, int part, const std::wstring& text,
                  bool last) override {
    std::lock_guard lock(m_mutex);
    m_parts.push_back(vexo::Format(L"%u/%u/%d/%s/%d", id, unsigned(code), part, text, int(last)));
  }
  std::vector<std::wstring> Parts() {
    std::lock_guard lock(m_mutex);
    return m_parts;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::wstring> m_parts;
};

// One link with a driven pump; the test thread plays the receiving thread.
struct Rig {
  // Declared before the link, which is constructed from it. Members are destroyed in reverse
  // order, so the link goes first.
  ManualTicks ticks;
  std::shared_ptr<DrivenPump> pump = std::make_shared<DrivenPump>();
  std::shared_ptr<RecordingDisplay> display = std::make_shared<RecordingDisplay>();
  TextPartLink link{ticks};
  // Number of the last frame fed in. Receive raises it before use, so the first frame is 1. Tests
  // that choose their own numbers call link.Handling directly and leave this alone.
  std::uint8_t seq = 0;

  Rig() {
    // The pump and the display are in place before Start, so no request can begin without them.
    link.SetPump(pump);
    link.SetDisplay(display);
    link.Start();
  }
  // Puts all the messages into one frame under one number. Messages that must arrive in separate
  // frames need separate calls.
  void Receive(const std::vector<CDispMsg>& messages) { link.Handling(PeerDatagram(++seq, messages)); }
  void Receive(const CDispMsg& m) { Receive(std::vector<CDispMsg>{m}); }

  // Every message of the type the link has sent so far.
  std::vector<CDispMsg> Sent(std::uint8_t type) {
    std::vector<CDispMsg> out;
    for (CPackDisp f : link.Sent()) {
      // Reading starts at position 4 on a copy of the frame, so the link's own record keeps its
      // cursor and each call walks all the frames again from the start.
      f.m_cursor = 4;
      CDispMsg m;
      while (f.NextMes(m))
        if (m.Type() == type) out.push_back(m);
    }
    return out;
  }
  // Waits (bounded, real time) until n messages of the type have gone out.
  bool WaitSent(std::uint8_t type, std::size_t n) {
    // Uses the real clock, not the pump's, so polling costs the request none of its time. The
    // limit turns a message that never goes out into a failed test instead of a hang. It returns
    // once at least n are there, so a test that needs an exact count checks the size itself.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (Sent(type).size() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

// The outcome of a request as text: its value, or "error: " and the failure's text.
template <typename F>
std::future<std::wstring> Request(F f) {
  // The async policy forces a thread of its own; a deferred task would run only on get, and the
  // test would wait in vain for the request to reach the pump. The callables capture test locals
  // by reference, and the future's destructor waits for the thread, so declare the future after
  // the rig it uses.
  return std::async(std::launch::async, [f]() -> std::wstring {
    try {
      return f();
    } catch (const ErrorXML& e) {
      // Only ErrorXML becomes text. Any other exception stays in the future and is thrown again by
      // get in Finish.
      return L"error: " + e.Text();
    }
  });
}

std::wstring Finish(std::future<std::wstring>& f) {
  // The limit is real time, so a request whose driven clock has stopped moving gives a readable
  // mismatch instead of blocking. On success get empties the future, so Finish can fetch the
  // outcome only once.
  if (f.wait_for(10s) != std::future_status::ready) return L"still waiting";
  return f.get();
}

CDispMsg Working() {
  CDispMsg m;
  m.MakeWorking();
  return m;
}

CDispMsg GroupErr(std::uint32_t id, std::uint32_t status) {
  CDispMsg m;
  m.MakeGroupErr(id, status);
  return m;
}

// Sets lifts alone; the tests read it back through GetParamConfig to tell which reply was taken.
CDispMsg Param(std::uint16_t lifts) {
  CDispMsg m;
  CDispMsg::Param p;
  p.lifts = lifts;
  m.MakeParam(p);
  return m;
}

// Each still-working message gives the request a fresh 5 s. Three steps of 4 s therefore end with
// the reply at 12000 ms, though no single wait may pass 5000 ms, and one still-working at 4000 ms
// followed by silence fails at 9000 ms.
TEST(SendDispRequest, StillWorkingRenewsTheReplyWait) {
  struct Step {
    std::chrono::milliseconds advance;
    enum { kNothing, kWorking, kReply } what;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::wstring want;
    // What the pump's clock must read at the end, which is the sum of the advances. It shows that
    // the request ended on the step expected and not on a later one.
    std::chrono::milliseconds at;
  };
  const Case cases[] = {
      {"two still-working 4 s apart, the reply 4 s later",
       {{4000ms, Step::kWorking}, {4000ms, Step::kWorking}, {4000ms, Step::kReply}},
       L"12",
       12000ms},
      {"the reply just inside 5 s", {{4999ms, Step::kReply}}, L"12", 4999ms},
      {"nothing for 5 s", {{5000ms, Step::kNothing}}, L"error: Not receive param config", 5000ms},
      {"one still-working, then silence",
       {{4000ms, Step::kWorking}, {5000ms, Step::kNothing}},
       L"error: Not receive param config",
       9000ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto result = Request([&] { return std::to_wstring(rig.link.GetParamConfig().lifts); });
    ASSERT_TRUE(rig.WaitSent(CDispMsg::kTypeParamReq, 1));
    int waits = 1;
    for (const auto& s : c.steps) {
      // The request must be back in the pump before the clock moves. Time advanced earlier would
      // not be charged to the wait the step is about.
      ASSERT_TRUE(rig.pump->WaitWaits(waits));
      rig.pump->Advance(s.advance);
      if (s.what == Step::kWorking) {
        rig.Receive(Working());
        // A still-working ends the current wait and the request starts another, so the next step
        // has to look for one wait more.
        ++waits;
      }
      if (s.what == Step::kReply) rig.Receive(Param(12));
    }
    EXPECT_EQ(Finish(result), c.want);
    EXPECT_EQ(rig.pump->Now(), c.at);
  }
}

// A message taken at 3 s leaves 2 s of the 5 s, so the second wait is for 2000 ms and the request
// still fails at 5000 ms. A quit message ends it at 3000 ms. The event log waits without messages,
// so the posted action never runs and the wait is not split.
TEST(SendDispRequest, WaitsThroughThePump) {
  struct Case {
    const char* name;
    bool eventLog;
    bool quit;
    Strings calls;
    bool dispatched;
    std::chrono::milliseconds at;
  };
  const Case cases[] = {
      {"a message at 3 s is dispatched and the 3 s count",
       false,
       false,
       {"wait 5000 messages", "dispatch", "wait 2000 messages"},
       true,
       5000ms},
      {"a quit message ends the wait undispatched",
       false,
       true,
       {"wait 5000 messages", "dispatch"},
       false,
       3000ms},
      {"the event log waits without dispatching", true, false, {"wait 5000"}, false, 5000ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::atomic<bool> dispatched{false};
    auto result = Request([&] {
      if (c.eventLog) return rig.link.EventLog(3).text;
      return std::to_wstring(rig.link.GetGroupErr(1));
    });
    ASSERT_TRUE(rig.pump->WaitWaits(1));
    rig.pump->Advance(3000ms);
    if (c.quit) {
      // An empty action plays the quit message: the pump is still asked to dispatch, but the wait
      // ends there.
      rig.pump->Post(nullptr);
    } else {
      rig.pump->Post([&] { dispatched = true; });
      if (!c.eventLog) {
        // Only a request that dispatches starts a second wait, and it must have done so before the
        // last 2 s pass. The event log is still in its first wait, so looking for a second one
        // would fail.
        ASSERT_TRUE(rig.pump->WaitWaits(2));
      }
      rig.pump->Advance(2000ms);
    }
    // Compares only the prefix, because the two kinds of request fail with different texts.
    EXPECT_EQ(Finish(result).substr(0, 6), L"error:");
    EXPECT_EQ(rig.pump->Calls(), c.calls);
    EXPECT_EQ(dispatched, c.dispatched);
    EXPECT_EQ(rig.pump->Now(), c.at);
  }
}

CDispMsg ConfigPart(std::uint16_t part, std::uint16_t last, const std::wstring& text) {
  CDispMsg m;
  m.MakeConfigPart({part, last, text});
  return m;
}

// Lists the part number of each configuration request in the order sent. An empty value is a
// request that names no part, which is how the first one asks for the whole text.
std::vector<std::optional<std::uint16_t>> ConfigRequests(Rig& rig) {
  std::vector<std::optional<std::uint16_t>> out;
  for (auto m : rig.Sent(CDispMsg::kTypeConfigReq)) {
    std::optional<std::uint16_t> part;
    m.ParseConfigReq(part);
    out.push_back(part);
  }
  return out;
}

// Parts 1, 2 and 4 of 4 arrive, which shows that 3 is missing, and the link must ask for it by
// number. The text is then joined by part number and not by arrival, so the late part 3 lands
// before "four".
TEST(SendDispRequest, ConfigurationTextWithAGapIsAskedForAndJoined) {
  using Parts = std::vector<std::pair<std::uint16_t, std::wstring>>;
  struct Case {
    const char* name;
    Parts before;  // up to the request for part 3
    Parts after;
    // Time that passes before each part. At 15999 ms the four parts take 63996 ms in all, far
    // above one turn of 16 s, and the request still succeeds because each part is timed on its
    // own.
    std::chrono::milliseconds between;
    std::wstring want;
  };
  const Parts first = {{1, L"one "}, {2, L"two "}, {4, L"four"}};
  const Case cases[] = {
      {"part 3 asked for and joined in order", first, {{3, L"three "}}, 0ms, L"one two three four"},
      {"a repeated part 2 after completion is dropped",
       first,
       {{2, L"TWO "}, {3, L"three "}},
       0ms,
       L"one two three four"},
      {"each part starts a new turn of 16 s", first, {{3, L"three "}}, 15999ms, L"one two three four"},
      {"silent for a whole turn", first, {}, 0ms, L"error: Not receive configuration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto result = Request([&] { return rig.link.GetConfiguration(); });
    ASSERT_TRUE(rig.WaitSent(CDispMsg::kTypeConfigReq, 1));
    int waits = 1;
    // Each part received ends one wait and starts the next unless the text is complete, so the
    // count goes up by one per part. A repeated part counts too: in the second case part 3 is sent
    // only after the fifth wait has begun.
    auto receive = [&](const std::pair<std::uint16_t, std::wstring>& p) {
      // A failed ASSERT leaves only this lambda, not the test, and it compiles here only because
      // the lambda returns nothing.
      ASSERT_TRUE(rig.pump->WaitWaits(waits++));
      rig.pump->Advance(c.between);
      rig.Receive(ConfigPart(p.first, 4, p.second));
    };
    for (const auto& p : c.before) receive(p);
    ASSERT_TRUE(rig.WaitSent(CDispMsg::kTypeConfigReq, 2));
    EXPECT_EQ(ConfigRequests(rig), (std::vector<std::optional<std::uint16_t>>{std::nullopt, 3}));
    for (const auto& p : c.after) receive(p);
    if (c.after.empty()) {
      ASSERT_TRUE(rig.pump->WaitWaits(waits));
      // The whole turn passes in one step with nothing received, which ends the request with its
      // error.
      rig.pump->Advance(std::chrono::milliseconds(CSendDisp::kConfigTurnMs));
    }
    EXPECT_EQ(Finish(result), c.want);
    // The display is told of every part received, the dropped repeat included: the second case
    // makes 3 + 2 = 5 calls.
    EXPECT_EQ(rig.display->Calls().size(), c.before.size() + c.after.size());
    EXPECT_EQ(rig.display->Calls().front(), (std::pair{1, 4}));
  }
}

// The wait window may be a window of the GUI thread, which itself waits on the link: it is told of
// a part only once the waiter list is free again.
TEST(SendDispRequest, ConfigurationProgressIsShownWithTheWaiterListFree) {
  class WatchedLink : public TextPartLink {
   public:
    using TextPartLink::TextPartLink;
    void Lock(vexo::Event& event, const wchar_t* label) override {
      // Learns which event guards the waiter list from the label Handling passes when it locks it.
      // Comparing as a string view compares the characters, not the pointers. If that label
      // changes, m_waits stays null and the test fails.
      if (std::wstring_view(label) == L"CSendDisp::Handling") m_waits = &event;
      TextPartLink::Lock(event, label);
    }
    // Atomic because Lock may run on the requesting thread and on the handling thread at the same
    // time.
    std::atomic<vexo::Event*> m_waits{nullptr};
  };
  class ProbeDisplay : public vexo::LinkDisplay {
   public:
    explicit ProbeDisplay(WatchedLink& link) : m_link(link) {}
    void ShowWait(int, int) override {
      // Taken as the window's thread would take it: the requesting thread may hold the list for
      // a moment, the handling thread (which calls this) must not hold it at all.
      vexo::Event* waits = m_link.m_waits;
      // If the calling thread held the list itself, nobody could release it during the wait, so
      // the 2 s would run out and false be recorded. A null event also counts as not free, so the
      // test cannot pass without having found the lock.
      const bool free = waits != nullptr && waits->Wait(std::chrono::seconds(2));
      // Gives back what the successful wait took; without this the list would stay locked for both
      // threads.
      if (free) waits->Set();
      m_free.push_back(free);
    }
    WatchedLink& m_link;
    std::vector<bool> m_free;  // the receiving thread's, read after the request ended
  };
  auto pump = std::make_shared<DrivenPump>();
  ManualTicks ticks;
  WatchedLink link{ticks};
  auto display = std::make_shared<ProbeDisplay>(link);
  link.SetPump(pump);
  link.SetDisplay(display);
  link.Start();
  auto result = Request([&] { return link.GetConfiguration(); });
  // Once the request is in the pump, its wait is registered and the parts have somewhere to go.
  ASSERT_TRUE(pump->WaitWaits(1));
  link.Handling(PeerDatagram(1, {ConfigPart(1, 2, L"one ")}));
  link.Handling(PeerDatagram(2, {ConfigPart(2, 2, L"two")}));
  EXPECT_EQ(Finish(result), L"one two");
  // One entry for each part. The last part, which completes the text, must be reported with the
  // list free as well.
  EXPECT_EQ(display->m_free, (std::vector<bool>{true, true}));
}

// Part 3 is marked last, so its arrival after part 1 shows that part 2 is missing. The link asks
// for exactly that part and signals the reply only when the gap is filled. The part for identifier
// 8 matches no waiter and goes to OnTextPart instead.
TEST(SendDispRequest, RepliesInPartsByIdentifierAndCode) {
  Rig rig;
  CWaitReply record(CWaitReply::kReplyText, 9, 3);
  // The link works on this very object and fills it as parts arrive, so RemoveWait has to come
  // before the record is read and before it goes out of scope.
  rig.link.AddWait(record);
  auto part = [](std::uint32_t id, std::uint16_t n, bool last, const std::wstring& text) {
    CDispMsg m;
    m.MakeReplyPart({id, 3, n, std::uint8_t(last ? 1 : 0), text});
    return m;
  };
  rig.Receive({part(9, 1, false, L"a"), part(9, 3, true, L"c"), part(8, 1, true, L"other")});
  ASSERT_TRUE(rig.WaitSent(CDispMsg::kTypeReply, 1));
  auto ask = rig.Sent(CDispMsg::kTypeReply);
  // WaitSent promises at least one request; this makes sure the single gap was asked for only
  // once.
  ASSERT_EQ(ask.size(), 1u);
  CDispMsg::Reply r;
  ASSERT_TRUE(ask[0].ParseReply(r));
  EXPECT_EQ(r, (CDispMsg::Reply{9, 3, 2}));
  EXPECT_FALSE(record.m_signal.ReplySet());
  rig.Receive(part(9, 2, false, L"b"));
  EXPECT_TRUE(record.m_signal.ReplySet());
  rig.link.RemoveWait(record);
  EXPECT_EQ(record.Joined(), L"abc");
  EXPECT_EQ(rig.link.Parts(), std::vector<std::wstring>{L"8/3/1/other/1"});
}

// A text of 500 is cut as 241 + 241 + 18. An empty text still gives one empty part, so there is
// always a part 1 to send.
TEST(SendDispRequest, LongTextsAreCutIntoPartsOf241) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> parts;
  };
  const Case cases[] = {{0, {0}}, {241, {241}}, {242, {241, 1}}, {500, {241, 241, 18}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<std::size_t> got;
    for (const auto& p : CWaitReply::CutText(std::wstring(c.length, L'ж'))) got.push_back(p.size());
    EXPECT_EQ(got, c.parts);
  }
  // A pair of UTF-16 units is never split between parts.
  const auto parts = CWaitReply::CutText(std::wstring(240, L'a') + L"\U0001F600");
  // With 16-bit units the text is 242 long and a cut at 241 would fall inside the pair, so the
  // first part stops at 240 and the pair moves whole to the second.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1], L"\U0001F600");
}

TEST(SendDispRequest, LongTextPartsGoAsTheServerAsks) {
  struct Case {
    const char* name;
    bool structure;
    std::uint8_t ask, part, accepted;
    std::wstring failure;
  };
  const Case cases[] = {
      {"profile", false, CDispMsg::kTypeLongTextPartReq, CDispMsg::kTypeLongTextPart,
       CDispMsg::kTypeLongTextAccepted, L"Not receive Profil"},
      {"structure", true, CDispMsg::kTypeStructPartReq, CDispMsg::kTypeStructPart,
       CDispMsg::kTypeStructAccepted, L"Not delivered struct"},
  };
  std::wstring text;
  // The letters repeat every 32 and 241 is no multiple of 32, so the parts start at different
  // letters (offsets 0, 17 and 2 in the cycle). Parts that were swapped or cut elsewhere would not
  // compare equal.
  for (int i = 0; i < 500; ++i) text += wchar_t(L'А' + i % 32);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto result = Request(
        [&] { return std::to_wstring(c.structure ? rig.link.SendStruct(text) : rig.link.Profil(7, text)); });
    const std::uint8_t announce =
        c.structure ? CDispMsg::kTypeStructAnnounce : CDispMsg::kTypeLongTextAnnounce;
    ASSERT_TRUE(rig.WaitSent(announce, 1));
    auto a = rig.Sent(announce)[0];
    if (c.structure) {
      std::uint16_t parts = 0;
      ASSERT_TRUE(a.ParseStructAnnounce(parts));
      // 500 characters at 241 to a part make 3 parts. The profile's announcement also carries the
      // 7 given to Profil.
      EXPECT_EQ(parts, 3);
    } else {
      CDispMsg::LongTextAnnounce la;
      ASSERT_TRUE(a.ParseLongTextAnnounce(la));
      EXPECT_EQ(la, (CDispMsg::LongTextAnnounce{3, 7}));
    }
    // Plays the server: no value asks for all the parts, a number asks for that one alone.
    auto askFor = [&](std::optional<std::uint16_t> part) {
      CDispMsg m;
      if (c.structure) {
        m.MakeStructPartReq(part);
      } else {
        m.MakeLongTextPartReq(part);
      }
      rig.Receive(m);
    };
    auto parts = [&] {
      std::vector<CDispMsg::TextPart> out;
      for (auto m : rig.Sent(c.part)) {
        CDispMsg::TextPart p;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(c.structure ? m.ParseStructPart(p) : m.ParseLongTextPart(p));
        out.push_back(p);
      }
      return out;
    };
    askFor(std::nullopt);
    ASSERT_TRUE(rig.WaitSent(c.part, 3));
    auto all = parts();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (CDispMsg::TextPart{1, text.substr(0, 241)}));
    EXPECT_EQ(all[1], (CDispMsg::TextPart{2, text.substr(241, 241)}));
    EXPECT_EQ(all[2], (CDispMsg::TextPart{3, text.substr(482)}));
    askFor(4);  // beyond the last: nothing
    askFor(2);
    // The request for part 4 went in before the one for part 2. When the fourth message turns out
    // to be part 2 and there are exactly four, the request beyond the end has produced nothing.
    ASSERT_TRUE(rig.WaitSent(c.part, 4));
    all = parts();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].part, 2);
    CDispMsg done;
    c.structure ? done.MakeStructAccepted(500) : done.MakeLongTextAccepted(500);
    rig.Receive(done);
    // The number in the acceptance message is what the request returns.
    EXPECT_EQ(Finish(result), L"500");
  }
}

// A builder that reports failure marks the test as failed, but the message is still returned and
// the test goes on.
CDispMsg Make(const std::function<bool(CDispMsg&)>& f) {
  CDispMsg m;
  EXPECT_TRUE(f(m));
  return m;
}

// Feeds each request its decoys first and its true reply after them. A decoy differs in its type
// or in one identifying value and carries another result, so a wrong match shows in the outcome.
TEST(SendDispRequest, EachRequestTakesOnlyItsOwnReply) {
  const CDispMsg::Ident16 transfer{1, 2, 3}, otherTransfer{1, 2, 4};
  const vexo::OleDate from(45000.0), to(45001.0);
  struct Case {
    const char* name;
    std::function<std::wstring(CSendDisp&)> request;
    std::vector<CDispMsg> decoys;
    CDispMsg reply;
    std::wstring want;
  };
  CDispMsg::StatLUNode node;
  node.id = 5;
  node.b1 = 2;
  node.n[0] = 9;
  CDispMsg::StatLUNode otherNode = node;
  // Same id as the node asked for, different b1. Matching on the id alone would take this one and
  // return 1 instead of 9.
  otherNode.b1 = 3;
  otherNode.n[0] = 1;
  CDispMsg::Event ev;
  ev.id = 3;
  ev.text = L"event";
  CDispMsg::Event otherEv = ev;
  otherEv.id = 4;
  const Case cases[] = {
      {"parameters",
       [](CSendDisp& l) { return std::to_wstring(l.GetParamConfig().lifts); },
       {Make([](CDispMsg& m) {
         return m.MakeReconnectParam({1, 2, {}});
       })},
       Param(12),
       L"12"},
      {"reconnect parameters",
       [](CSendDisp& l) { return std::to_wstring(l.GetParamReconnect().structId); },
       {Param(1)},
       Make([](CDispMsg& m) {
         return m.MakeReconnectParam({1, 77, {5}});
       }),
       L"77"},
      {"group state",
       [](CSendDisp& l) { return std::to_wstring(l.GetGroupErr(5)); },
       {GroupErr(6, 1)},
       GroupErr(5, 77),
       L"77"},
      {"next state",
       [](CSendDisp& l) {
         CDispMsg::NextState s;
         // The flag returned is added to the text, so one expected string checks both results of
         // NextState.
         const bool more = l.NextState(5, s);
         return s.text + (more ? L" more" : L" last");
       },
       {Make([](CDispMsg& m) {
         return m.MakeNextState({4, 0, 0, 0, L"other"});
       })},
       Make([](CDispMsg& m) {
         return m.MakeNextState({5, 1, 0, 0, L"state"});
       }),
       L"state last"},
      {"car state",
       [](CSendDisp& l) { return l.StateCar(5).text; },
       {Make([](CDispMsg& m) {
         return m.MakeCarState({6, L"other"});
       })},
       Make([](CDispMsg& m) {
         return m.MakeCarState({5, L"car"});
       }),
       L"car"},
      {"journal selection",
       [](CSendDisp& l) { return std::to_wstring(l.StateOpenLog({})); },
       {Make([](CDispMsg& m) { return m.MakeStatistOpened(1); })},
       Make([](CDispMsg& m) { return m.MakeJourOpened(10); }),
       L"10"},
      {"journal record",
       [](CSendDisp& l) { return l.EventLog(3).text; },
       {Make([&](CDispMsg& m) { return m.MakeEventRecord(otherEv); })},
       Make([&](CDispMsg& m) { return m.MakeEventRecord(ev); }),
       L"event"},
      {"unit type",
       [](CSendDisp& l) { return l.TypLU(5); },
       {Make([](CDispMsg& m) { return m.MakeUnitType(6, L"other"); })},
       Make([](CDispMsg& m) { return m.MakeUnitType(5, L"UL"); }),
       L"UL"},
      {"statistics selection",
       [&](CSendDisp& l) { return std::to_wstring(l.StateOpenStatist(1, from, to)); },
       {Make([](CDispMsg& m) { return m.MakeErrOpened(1); })},
       Make([](CDispMsg& m) { return m.MakeStatistOpened(11); }),
       L"11"},
      {"statistics selection refused",
       [&](CSendDisp& l) { return std::to_wstring(l.StateOpenStatist(1, from, to)); },
       {},
       Make([](CDispMsg& m) {
         // Put together by hand, because MakeStatistOpened is given a single value. With 1 in
         // front, the request must end with its error and not return the 11.
         m.Begin(CDispMsg::kTypeStatistOpened);
         return m.PutU32(1) && m.PutU32(11);
       }),
       L"error: Not receive StateOpenStatist"},
      {"statistics record",
       [](CSendDisp& l) { return std::to_wstring(l.Statist(3, 1).n1); },
       {Make([](CDispMsg& m) {
         return m.MakeStatist({4, 1, 1});
       })},
       Make([](CDispMsg& m) {
         return m.MakeStatist({3, 1, 42});
       }),
       L"42"},
      {"fault selection",
       [&](CSendDisp& l) { return std::to_wstring(l.StateOpenErr(1, from, to)); },
       {Make([](CDispMsg& m) { return m.MakeStatistOpened(1); })},
       Make([](CDispMsg& m) { return m.MakeErrOpened(13); }),
       L"13"},
      {"fault record",
       [](CSendDisp& l) { return std::to_wstring(l.Err(3, 1, 255).bytes.size()); },
       {Make([](CDispMsg& m) {
         return m.MakeErr({4, 1, 0, 0, {}, {1}});
       })},
       Make([](CDispMsg& m) {
         return m.MakeErr({3, 1, 0, 0, {}, {1, 2, 3}});
       }),
       L"3"},
      {"fault record larger than the caller's room",
       [](CSendDisp& l) { return std::to_wstring(l.Err(3, 1, 2).n1); },
       {},
       Make([](CDispMsg& m) {
         // The identifiers match, but three bytes do not fit the room of 2 the caller gave, so the
         // request fails. The case before it takes the same bytes with room for 255.
         return m.MakeErr({3, 1, 0, 0, {}, {1, 2, 3}});
       }),
       L"error: Not receive Err"},
      {"statistics parameter",
       [](CSendDisp& l) { return std::to_wstring(int(l.ParamStatist(5).value * 10)); },
       {Make([](CDispMsg& m) {
         return m.MakeStatParam({6, {}, 1.0});
       })},
       Make([](CDispMsg& m) {
         return m.MakeStatParam({5, {}, 2.5});
       }),
       L"25"},
      {"change of user",
       [](CSendDisp& l) { return std::to_wstring(l.ChangeUser(L"a", L"b", L"c", L"pw")); },
       {},
       Make([](CDispMsg& m) { return m.MakeChangeUserReply(1); }),
       L"1"},
      {"node state",
       [](CSendDisp& l) { return std::to_wstring(l.StatLUNode(5, 2).n[0]); },
       {Make([&](CDispMsg& m) { return m.MakeStatLUNode(otherNode); })},
       Make([&](CDispMsg& m) { return m.MakeStatLUNode(node); }),
       L"9"},
      {"data transfer",
       [&](CSendDisp& l) { return std::to_wstring(l.GetData(1, 2, 100, transfer).length.value_or(0)); },
       {Make([&](CDispMsg& m) {
         return m.MakeDataReply({otherTransfer, 1, 5});
       })},
       Make([&](CDispMsg& m) {
         return m.MakeDataReply({transfer, 1, 100});
       }),
       L"100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto result = Request([&] { return c.request(rig.link); });
    // Waits until the request is registered; a reply fed earlier would find no waiter and be
    // dropped.
    ASSERT_TRUE(rig.pump->WaitWaits(1));
    for (const auto& d : c.decoys) rig.Receive(d);
    rig.Receive(c.reply);
    EXPECT_EQ(Finish(result), c.want);
    // Still the first wait: a decoy must neither wake the request nor give it a new period.
    EXPECT_EQ(rig.pump->Waits(), 1);
  }
}

// Only a decoy comes: the request must still be waiting when its time runs out, whereas a decoy
// taken for its reply would end it with the decoy's value.
TEST(SendDispRequest, AReplyForAnotherRequestLeavesTheWaitRunning) {
  CDispMsg::StatLUNode node;
  node.id = 5;
  // The request asks for node 5 with byte 2, so this node differs in the byte alone.
  node.b1 = 3;
  CDispMsg::Event ev;
  ev.id = 4;
  struct Case {
    const char* name;
    std::function<std::wstring(CSendDisp&)> request;
    CDispMsg decoy;
  };
  const Case cases[] = {
      {"another journal record", [](CSendDisp& l) { return l.EventLog(3).text; },
       Make([&](CDispMsg& m) { return m.MakeEventRecord(ev); })},
      {"another group", [](CSendDisp& l) { return std::to_wstring(l.GetGroupErr(5)); }, GroupErr(6, 1)},
      {"another fault record", [](CSendDisp& l) { return std::to_wstring(l.Err(3, 1, 255).n1); },
       Make([](CDispMsg& m) {
         return m.MakeErr({4, 1, 0, 0, {}, {1}});
       })},
      {"the same node, another byte", [](CSendDisp& l) { return std::to_wstring(l.StatLUNode(5, 2).n[0]); },
       Make([&](CDispMsg& m) { return m.MakeStatLUNode(node); })},
      {"another transfer",
       [](CSendDisp& l) {
         return std::to_wstring(l.GetData(1, 2, 100, {1, 2, 3}).length.value_or(0));
       },
       Make([](CDispMsg& m) {
         return m.MakeDataReply({{1, 2, 4}, 1, 5});
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto result = Request([&] { return c.request(rig.link); });
    ASSERT_TRUE(rig.pump->WaitWaits(1));
    rig.Receive(c.decoy);
    rig.pump->Advance(5000ms);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix and leaves the rest of the text open.
    EXPECT_EQ(Finish(result).rfind(L"error: ", 0), 0u);
  }
}

TEST(SendDispRequest, StrayRepliesAreDroppedWithoutHarm) {
  struct Case {
    const char* name;
    bool request;  // a group-state request for id 5 is waiting
    bool gaveUp;   // and has given up before the replies come
    std::vector<CDispMsg> replies;
    std::wstring want;
  };
  const Case cases[] = {
      {"a reply nobody waits for", false, false, {GroupErr(5, 1), Param(3)}, L""},
      {"replies of the wrong kind or id",
       true,
       false,
       {Param(3), GroupErr(6, 1)},
       L"error: Not receive GroupErr"},
      {"a reply after its waiter gave up", true, true, {GroupErr(5, 1)}, L"error: Not receive GroupErr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::future<std::wstring> result;
    if (c.request) {
      result = Request([&] { return std::to_wstring(rig.link.GetGroupErr(5)); });
      ASSERT_TRUE(rig.pump->WaitWaits(1));
    }
    if (c.gaveUp) {
      rig.pump->Advance(5000ms);
      // The outcome is fetched here, before the late reply comes. The block further down skips
      // this case, since a future can be read only once.
      EXPECT_EQ(Finish(result), c.want);
    }
    rig.Receive(c.replies);
    if (c.request && !c.gaveUp) {
      rig.pump->Advance(5000ms);
      EXPECT_EQ(Finish(result), c.want);
    }
    // The derived class still sees every frame.
    EXPECT_EQ(rig.link.Handled().size(), 1u);
  }
}

TEST(SendDispRequest, ReplyIsKeptWhenStillWorkingFollowsIt) {
  Rig rig;
  auto result = Request([&] { return std::to_wstring(rig.link.GetGroupErr(5)); });
  ASSERT_TRUE(rig.pump->WaitWaits(1));
  // Both messages come in one frame, so the still-working can be handled before the requesting
  // thread has woken to read its reply. It must not clear that reply or send the request back to
  // waiting.
  rig.Receive({GroupErr(5, 8), Working()});
  EXPECT_EQ(Finish(result), L"8");
}

TEST(SendDispRequest, StoppingTheLinkEndsEveryWait) {
  Rig rig;
  auto a = Request([&] { return std::to_wstring(rig.link.GetGroupErr(5)); });
  ASSERT_TRUE(rig.pump->WaitWaits(1));
  rig.Receive(Working());  // an earlier still-working must not keep it waiting
  ASSERT_TRUE(rig.pump->WaitWaits(2));
  rig.link.Stop();
  EXPECT_EQ(Finish(a), L"error: Not receive GroupErr");
  // The clock never moved, so it was Stop that ended the wait and not the time allowed.
  EXPECT_EQ(rig.pump->Now(), 0ms);
}

// Takes the server's side: it derives the key from the names and the password's digest and tries
// to open the bytes sent. They open only with the right password.
TEST(SendDispRequest, ChangeOfUserSendsAProofInsteadOfThePassword) {
  Rig rig;
  auto result = Request(
      [&] { return std::to_wstring(rig.link.ChangeUser(L"Иванов", L"Смена", L"Профиль", L"секрет")); });
  ASSERT_TRUE(rig.WaitSent(CDispMsg::kTypeChangeUser, 1));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(rig.Sent(CDispMsg::kTypeChangeUser)[0].ParseChangeUser(bytes));
  EXPECT_GE(bytes.size(), 8u);
  EXPECT_LE(bytes.size(), 11u);
  struct Case {
    const char* name;
    std::wstring password;
    bool opens;
  };
  // The wrong password differs only in the case of its last letter, so even that must give a key
  // that does not open the proof.
  const Case cases[] = {{"the right password", L"секрет", true}, {"a wrong password", L"секреТ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, 16> key{};
    // The key is derived from the first two names joined, the third name, and the MD5 text of the
    // password. The inputs and their order must match what ChangeUser uses, or the right password
    // would fail too.
    DeriveKey4(key, std::wstring(L"Иванов") + L"Смена", L"Профиль", Md5Hex(c.password), L"");
    IdeaSchedule s{};
    IdeaSetKey(s, key.data());
    CPackDisp proof;
    const bool opens = proof.Decode(bytes, &s);
    EXPECT_EQ(opens, c.opens);
    if (opens) {
      EXPECT_EQ(proof.Length(), 6);
    }
  }
  rig.Receive(Make([](CDispMsg& m) { return m.MakeChangeUserReply(1); }));
  EXPECT_EQ(Finish(result), L"1");
}

// Frames 1 to 3 are followed by 1 and 2 again. With rights in the second frame 1 both count as
// new, so 3 + 2 = 5 are handled and only the acknowledgements 1 and 2 remain. Without rights they
// are repeats: 3 are handled and the acknowledgements stay 1, 2, 3.
TEST(SendDispRequest, FrameOneWithRightsRestartsThePeersNumbering) {
  struct Case {
    const char* name;
    bool rights;
    std::size_t handled;
    std::vector<std::uint8_t> acks;
  };
  const Case cases[] = {
      {"frame 1 with rights: a new numbering", true, 5, {1, 2}},
      {"frame 1 without: repetitions", false, 3, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Numbers the frames by hand, since Receive only counts upwards and this test has to go back
    // to 1.
    for (std::uint8_t s = 1; s <= 3; ++s) rig.link.Handling(PeerDatagram(s, {GroupErr(s, 0)}));
    CDispMsg first = GroupErr(1, 0);
    if (c.rights) first.MakeRights({});
    rig.link.Handling(PeerDatagram(1, {first}));
    rig.link.Handling(PeerDatagram(2, {GroupErr(2, 0)}));
    EXPECT_EQ(rig.link.Handled().size(), c.handled);
    std::vector<std::uint8_t> acks;
    for (const auto& a : rig.link.Acks()) acks.push_back(a.seq);
    EXPECT_EQ(acks, c.acks);
  }
}

}  // namespace
