// The one wait for an answer, step by step over a pump that follows a script: what ends it, what
// the time allowed is charged with, and what a wait without a limit does with its periods.
#include "common/link/disp/ReplyPump.h"

#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sync/Spin.h"

namespace {

using vexo::Answer;
using vexo::AnswerWait;
using vexo::MessagePump;
using vexo::ReplySignal;
using Woken = MessagePump::Woken;
using Calls = std::vector<std::string>;

// One wake of the pump: what it says, how many seconds its clock moved meanwhile, the events set
// before it wakes, and, for a message, whether it is the quit message.
struct Step {
  Woken woken;
  int seconds = 0;
  unsigned set = 0;
  bool quit = false;
};

class ScriptPump : public MessagePump {
 public:
  explicit ScriptPump(std::deque<Step> steps) : m_steps(std::move(steps)) {}
  Woken Wait(ReplySignal& signal, unsigned, std::chrono::milliseconds timeout, bool messages) override {
    m_calls.push_back("wait " + std::to_string(timeout.count()) + (messages ? " messages" : ""));
    if (m_steps.empty()) {
      m_calls.push_back("past the script");
      return Woken::Failed;
    }
    const Step step = m_steps.front();
    m_steps.pop_front();
    m_seconds += step.seconds;
    if (step.set & ReplySignal::kReply) signal.SetReply();
    if (step.set & ReplySignal::kPart) signal.SetPart();
    m_quit = step.quit;
    return step.woken;
  }
  bool Dispatch() override {
    m_calls.push_back("dispatch");
    return !m_quit;
  }
  std::int64_t Seconds() override { return m_seconds; }
  const Calls& Made() const { return m_calls; }

 private:
  std::deque<Step> m_steps;
  std::int64_t m_seconds = 1000;
  bool m_quit = false;
  Calls m_calls;
};

constexpr unsigned kBoth = ReplySignal::kReply | ReplySignal::kPart;

TEST(WaitAnswer, EndsAndChargesAsTheWakesSay) {
  const AnswerWait reply{};
  const AnswerWait turn{.which = kBoth, .period = std::chrono::milliseconds(16000)};
  const AnswerWait plain{.messages = false};
  const AnswerWait endless{.bounded = false};
  struct Case {
    const char* name;
    AnswerWait how;
    std::deque<Step> steps;
    Answer want;
    Calls calls;
  };
  const Case cases[] = {
      {"the reply", reply, {{Woken::Signal, 0, ReplySignal::kReply}}, Answer::Reply, {"wait 5000 messages"}},
      {"a part", turn, {{Woken::Signal, 3, ReplySignal::kPart}}, Answer::Part, {"wait 16000 messages"}},
      // How a link that gives up its requests ends them: both events, and the wait must end, not
      // start a new turn.
      {"cancelled: both events, the reply first",
       turn,
       {{Woken::Signal, 0, kBoth}},
       Answer::Reply,
       {"wait 16000 messages"}},
      {"a part is not waited for unless asked",
       reply,
       {{Woken::Signal, 1, ReplySignal::kPart}, {Woken::Timeout}},
       Answer::Timeout,
       {"wait 5000 messages", "wait 4000 messages"}},
      {"the time runs out", reply, {{Woken::Timeout, 5}}, Answer::Timeout, {"wait 5000 messages"}},
      {"messages cost their whole seconds",
       reply,
       {{Woken::Message, 2},
        {Woken::Message, 0},
        {Woken::Message, 1},
        {Woken::Signal, 1, ReplySignal::kReply}},
       Answer::Reply,
       {"wait 5000 messages", "dispatch", "wait 3000 messages", "dispatch", "wait 3000 messages", "dispatch",
        "wait 2000 messages"}},
      {"messages use up the time",
       reply,
       {{Woken::Message, 2}, {Woken::Message, 3}},
       Answer::Timeout,
       {"wait 5000 messages", "dispatch", "wait 3000 messages", "dispatch"}},
      {"the quit message",
       reply,
       {{Woken::Message, 0, 0, true}},
       Answer::Quit,
       {"wait 5000 messages", "dispatch"}},
      {"a failed wait", reply, {{Woken::Failed}}, Answer::Failed, {"wait 5000 messages"}},
      {"without messages", plain, {{Woken::Timeout, 5}}, Answer::Timeout, {"wait 5000"}},
      {"a time allowed below zero waits no time",
       {.period = std::chrono::milliseconds(-5)},
       {{Woken::Timeout}},
       Answer::Timeout,
       {"wait 0 messages"}},
      {"without a limit a period that passes starts another",
       endless,
       {{Woken::Timeout, 5}, {Woken::Timeout, 5}, {Woken::Signal, 1, ReplySignal::kReply}},
       Answer::Reply,
       {"wait 5000 messages", "wait 5000 messages", "wait 5000 messages"}},
      {"without a limit messages cost nothing",
       endless,
       {{Woken::Message, 7}, {Woken::Message, 7}, {Woken::Signal, 0, ReplySignal::kReply}},
       Answer::Reply,
       {"wait 5000 messages", "dispatch", "wait 5000 messages", "dispatch", "wait 5000 messages"}},
      {"without a limit the quit message ends it",
       endless,
       {{Woken::Timeout, 5}, {Woken::Message, 0, 0, true}},
       Answer::Quit,
       {"wait 5000 messages", "wait 5000 messages", "dispatch"}},
      {"without a limit a failed wait ends it",
       endless,
       {{Woken::Failed}},
       Answer::Failed,
       {"wait 5000 messages"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptPump pump(c.steps);
    ReplySignal signal;
    EXPECT_EQ(vexo::WaitAnswer(pump, signal, c.how), c.want);
    EXPECT_EQ(pump.Made(), c.calls);
    // A part that ended the wait is taken; a reply stays for its reader.
    EXPECT_FALSE(c.want == Answer::Part && signal.Ready(ReplySignal::kPart));
    EXPECT_EQ(signal.ReplySet(), c.want == Answer::Reply);
  }
}

TEST(WaitAnswer, AnotherThreadsSignalEndsABlockingWaitAtOnce) {
  vexo::BlockingPump pump;
  ReplySignal signal;
  std::promise<void> waiting;
  auto answer = std::async(std::launch::async, [&] {
    waiting.set_value();
    return vexo::WaitAnswer(pump, signal,
                            {.which = kBoth, .period = std::chrono::hours(1), .messages = false});
  });
  waiting.get_future().wait();
  signal.SetReply();
  signal.SetPart();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get(), Answer::Reply);
}

// A spinning wait takes an answer that comes meanwhile without the pump; one that is still out
// when the spin ends goes to the pump as before.
TEST(WaitAnswer, AnAnswerWithinTheSpinNeedsNoPumpWait) {
  if (vexo::detail::SpinSeats() == 0) GTEST_SKIP() << "one processor: nothing spins";
  for (const Answer want : {Answer::Reply, Answer::Part}) {
    SCOPED_TRACE(want == Answer::Reply ? "reply" : "part");
    ScriptPump pump({});
    ReplySignal signal;
    std::thread answerer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (want == Answer::Reply)
        signal.SetReply();
      else
        signal.SetPart();
    });
    // A budget far above the answer's delay; a spin cut short falls through to the empty script.
    const Answer got = vexo::WaitAnswer(pump, signal, {.which = kBoth, .spin = std::chrono::seconds(5)});
    answerer.join();
    EXPECT_EQ(got, want);
    EXPECT_TRUE(pump.Made().empty());
    EXPECT_FALSE(signal.Ready(ReplySignal::kPart));  // a part taken, as after a pump's wake
  }
  ScriptPump pump({{Woken::Signal, 0, ReplySignal::kReply}});
  ReplySignal signal;
  EXPECT_EQ(vexo::WaitAnswer(pump, signal, {.spin = std::chrono::microseconds(200)}), Answer::Reply);
  EXPECT_EQ(pump.Made(), (Calls{"wait 5000 messages"}));
}

}  // namespace
