/*
 * Checks how a service request or the park structure is built, posted to an HTTP double and
 * reported, and how the worker thread carrying it is stopped. Data runs from the scan double
 * through GatherFaultTexts, and from a job's document through the port to the peer; the outcome
 * comes back as a journal event or a box in the recording shell. Tests first aim the port at a
 * peer, then run the exchange, either directly with the fixture's abort flag or inside a
 * ServiceWorker with the worker's own. Tests with a worker join it before they read what the
 * exchange left behind.
 */
#include "console/config/ServiceLogic.h"

#include <atomic>
#include <latch>

#include <gtest/gtest.h>

#include "common/link/http/RequestPort.h"
#include "console/config/tests/ServiceTestSupport.h"
#include "console/model/RootS.h"

using namespace servicetest;
using porttest::HttpPeer;
using vexo::ServiceBoxIcon;

namespace {

class ServiceWork : public ServiceFixture {
 protected:
  // The reason goes in twice, into the document for the service and beside it for the journal
  // text; the lift's IdDB, 40 in this park, names the lift in the journal.
  vexo::ServiceRequestJob RequestJob(const std::wstring& reason, const std::vector<std::wstring>& faults) {
    return {vexo::MakeServiceDocument(m_root, CRootS::kRequest, m_lift, reason, faults, L"Иванов", *m_log),
            m_lift->IdDB, reason};
  }
  // Used by the tests that call the work directly. Under a ServiceWorker the work gets the
  // worker's flag instead, and this one has no effect.
  std::atomic<bool> m_aborted{false};
};

}  // namespace

TEST(ServiceReasons, OffersTheStandardThirteenUnlessTheSettingsGiveSome) {
  const std::vector<std::wstring> standard = {
      L"1.Освобождение пассажира, заблокированного в лифте",
      L"2.Устранение неисправностей лифта",
      L"3.Устранение нештатных ситуаций на лифте",
      L"4.Устранение неисправностей диспетчерского оборудования",
      L"5.Отключение лифта для проведения технического обслуживания",
      L"6.Отключение лифта из-за угрозы причинения вреда жизни, здоровью или имуществу граждан",
      L"7.Отключение лифта по распоряжению владельца…(ссылка на документ)",
      L"8.Отключение лифта для проведения технического освидетельствования",
      L"9.Отключение лифта для проведения внепланового ремонта капитального характера",
      L"10.Отключение лифта для проведения капитального ремонта или модернизации",
      L"11.Отключение лифта для проведения обследования",
      L"12.Отключение лифта для выполнения мероприятий по устранению нарушений и неисправностей, выявленных "
      L"контролирующим органом",
      L"13.Устранение мелких (незначительных) неисправностей",
  };
  // An empty list selects the standard reasons; a list from the settings replaces them whole and
  // is not appended to them.
  EXPECT_EQ(vexo::ServiceReasons({}), standard);
  const std::vector<std::wstring> own = {L"Застревание", L"Авария дверей"};
  EXPECT_EQ(vexo::ServiceReasons(own), own);
}

TEST(ServiceReasons, RefusesOnlyAnEmptyReason) {
  EXPECT_EQ(vexo::ValidateReason(L""), std::optional<std::wstring>(L"Значение не задано"));
  // The text is not trimmed before the check, so a single blank counts as a reason.
  EXPECT_EQ(vexo::ValidateReason(L" "), std::nullopt);
  EXPECT_EQ(vexo::ValidateReason(L"Застревание"), std::nullopt);
}

TEST(ServiceProgress, CountsSecondsUpToTheAnswerWait) {
  EXPECT_EQ(vexo::ServiceProgress(0), 0);
  EXPECT_EQ(vexo::ServiceProgress(17), 17);
  EXPECT_EQ(vexo::ServiceProgress(30), 30);
  // The value is capped at 30, so waiting longer than that does not push the progress past its
  // end.
  EXPECT_EQ(vexo::ServiceProgress(45), 30);
}

TEST_F(ServiceWork, GathersTheFaultTextsButTheLeftOutStates) {
  // Codes 25, 27 and 28 are dropped by number though they have texts, and code 6 is dropped
  // because its text is empty. The other three keep the scan's order, and the car's text comes
  // last.
  m_states.records = {{5, L"Авария"}, {25, L"Режим 25"}, {27, L"Режим 27"}, {28, L"Режим 28"},
                      {6, L""},       {24, L"Двери"},    {29, L"Пожар"}};
  m_states.car = L"Кабина между этажами";
  EXPECT_EQ(vexo::GatherFaultTexts(*m_lift, m_states, *m_log),
            (std::vector<std::wstring>{L"Авария", L"Двери", L"Пожар", L"Кабина между этажами"}));
  ASSERT_FALSE(m_states.calls.empty());
  EXPECT_EQ(m_states.calls.front(), L"OpenScanState 40");
  EXPECT_EQ(m_states.calls.back(), L"StateCar 40");
  // Eight calls for seven records: the last one returns false and ends the scan.
  EXPECT_EQ(std::count(m_states.calls.begin(), m_states.calls.end(), L"NextState 40"), 8);

  // StateCar still returns true here, so it is the empty text alone that keeps the car out of the
  // list.
  m_states.car.clear();
  EXPECT_EQ(vexo::GatherFaultTexts(*m_lift, m_states, *m_log),
            (std::vector<std::wstring>{L"Авария", L"Двери", L"Пожар"}));
}

TEST_F(ServiceWork, AsksNothingForAUnitThatHasNotReported) {
  m_states.records = {{5, L"Авария"}};
  struct Case {
    const char* name;
    double offsetSeconds;
    bool asked;
  };
  // A time within half a second of the start value, on either side, counts as not reported: 0.4 s
  // is still the start value, 0.6 s is a report.
  const Case cases[] = {{"the start value", 0, false},
                        {"0.4 s past it", 0.4, false},
                        {"0.4 s before it", -0.4, false},
                        {"0.6 s past it", 0.6, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_states.calls.clear();
    // OleDate counts in days, hence the division by the 86400 seconds of a day.
    m_lift->ReportedForWrite().m_times[1] = vexo::OleDate(CDev::kNoTime.Value() + c.offsetSeconds / 86400.0);
    EXPECT_EQ(vexo::GatherFaultTexts(*m_lift, m_states, *m_log).size(), c.asked ? 1u : 0u);
    // A silent unit must not merely give an empty list; the server must not be asked at all.
    EXPECT_EQ(m_states.calls.empty(), !c.asked);
  }
}

TEST_F(ServiceWork, AFailingScanKeepsWhatWasReadAndIsReported) {
  m_states.records = {{5, L"Авария"}, {24, L"Двери"}};
  // The index counts from 0, so the first record is read and the second call throws. The text
  // already gathered is returned, and the error is both logged and shown in one box.
  m_states.failAt = 1;
  EXPECT_EQ(vexo::GatherFaultTexts(*m_lift, m_states, *m_log), std::vector<std::wstring>{L"Авария"});
  EXPECT_TRUE(Logged("m_pIVEXODsp->NextState: -2147467259 (0x80004005)"));
  ASSERT_EQ(m_shown.Texts().size(), 1u);
}

TEST_F(ServiceWork, RequestIsJournalledAsAcceptedOrRefusedWithTheReason) {
  for (const auto& c : kOutcomes) {
    SCOPED_TRACE(c.name);
    HttpPeer peer({"--status", c.status});
    AimAt(peer);
    // The shell keeps its events across both cases, so each case checks that it added exactly one.
    const std::size_t before = m_shell.Events().size();
    vexo::RunServiceRequest(RequestJob(L"Застревание", {L"Авария", L"Двери"}), Env(), m_aborted);
    const std::string posted = Received(peer);
    EXPECT_NE(posted.find(vexo::ToUtf8(L"ContentType=\"request\"")), std::string::npos);
    EXPECT_NE(posted.find(vexo::ToUtf8(L"Note=\"Застревание\" User=\"Иванов\"")), std::string::npos);
    EXPECT_NE(posted.find(vexo::ToUtf8(
                  L"<ListStatus><Status Name=\"Авария\"/><Status Name=\"Двери\"/></ListStatus>")),
              std::string::npos);
    const auto events = m_shell.Events();
    ASSERT_EQ(events.size(), before + 1);
    // Only the code and the text depend on the answer: 11 with the accepted text for status 200,
    // 10 with the refused text for 500. The reason follows after a dash in both.
    EXPECT_EQ(events.back(), (RecordingShell::Event{3, c.code, 40, 44, c.text + L" - Застревание"}));
  }
}

TEST_F(ServiceWork, AnAbortBeforeTheExchangeSendsNothingAndJournalsARefusal) {
  HttpPeer peer({"--status", "HTTP/1.1 200 OK"});
  AimAt(peer);
  // The peer is up and would answer 200, so it is the flag alone that stops the exchange. The
  // request still leaves a journal entry, the same one as a refusal by the service.
  m_aborted = true;
  vexo::RunServiceRequest(RequestJob(L"Застревание", {}), Env(), m_aborted);
  EXPECT_FALSE(Logged("Send:"));
  EXPECT_EQ(m_shell.Events(),
            (std::vector<RecordingShell::Event>{{3, 10, 40, 44, kRefused + L" - Застревание"}}));
}

TEST_F(ServiceWork, ARequestThatCannotBeBuiltSendsAndJournalsNothing) {
  HttpPeer peer({"--status", "HTTP/1.1 200 OK"});
  AimAt(peer);
  // A lift without a home has no place in the park tree, so no document can be built for it. The
  // job then carries an empty xml, and running it must end quietly: a log line, but no journal
  // entry and no box.
  CLift detached(nullptr);
  const vexo::ServiceRequestJob job{
      vexo::MakeServiceDocument(m_root, CRootS::kRequest, &detached, L"Застревание", {}, L"Иванов", *m_log),
      0, L"Застревание"};
  EXPECT_FALSE(job.document.xml);
  vexo::RunServiceRequest(job, Env(), m_aborted);
  EXPECT_TRUE(Logged("Bad struct pHome == 0"));
  EXPECT_FALSE(Logged("Send:"));
  EXPECT_TRUE(m_shell.Events().empty());
  EXPECT_TRUE(m_shown.Texts().empty());
}

TEST_F(ServiceWork, StructureOutcomeIsLoggedAndShownWithItsIcon) {
  const std::wstring sent = L"Структура послана успешно";
  const std::wstring failed = L"Структура послать не удалось";
  struct Case {
    const char* name;
    const char* status;
    RecordingShell::Box box;
  };
  // Status 201 is reported as a failure, so a 2xx answer other than 200 does not pass for success
  // here.
  const Case cases[] = {{"sent", "HTTP/1.1 200 OK", {sent, ServiceBoxIcon::Information}},
                        {"refused", "HTTP/1.1 201 Created", {failed, ServiceBoxIcon::Exclamation}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpPeer peer({"--status", c.status});
    AimAt(peer);
    // The structure describes the whole park, so no lift, reason or faults are given.
    const auto document =
        vexo::MakeServiceDocument(m_root, CRootS::kStructure, nullptr, L"", {}, L"Иванов", *m_log);
    vexo::RunServiceStructure(document, Env(), m_aborted);
    const std::string posted = Received(peer);
    EXPECT_NE(posted.find(vexo::ToUtf8(L"<PULT ContentType=\"structure\" Name=\"Парк\"")), std::string::npos);
    EXPECT_NE(posted.find(vexo::ToUtf8(L"<DISP Name=\"Север\" IdDB=\"11\"/>")), std::string::npos);
    ASSERT_FALSE(m_shell.Boxes().empty());
    // Boxes pile up over the cases; the last one belongs to this case.
    EXPECT_EQ(m_shell.Boxes().back(), c.box);
    EXPECT_TRUE(Logged(vexo::ToUtf8(c.box.text)));
  }
}

TEST_F(ServiceWork, WorkerPostsItsCloseAfterTheWorkEvenWhenItThrows) {
  RecordingSink dialog;
  vexo::ServiceWorker worker(*m_port, dialog);
  // The latch holds the work back, so the checks for a running worker and an empty message list
  // cannot race with its end.
  std::latch go(1);
  std::atomic<bool> ran{false};
  // The result of Start converts to false when the work has been started.
  ASSERT_FALSE(worker.Start([&](const std::atomic<bool>&) {
    go.wait();
    ran = true;
    // An exception leaving a thread's function would end the whole process, so the worker has to
    // catch it and still post its close; without that message the dialog would wait for good.
    throw std::runtime_error("lost");
  }));
  EXPECT_TRUE(worker.Running());
  EXPECT_TRUE(dialog.Messages().empty());
  go.count_down();
  ASSERT_TRUE(dialog.WaitFor(1, 10s));
  EXPECT_TRUE(ran);
  EXPECT_EQ(dialog.Messages(), std::vector<std::uint32_t>{vexo::kServiceClose});
  worker.Join();
  EXPECT_FALSE(worker.Running());
}

TEST_F(ServiceWork, AbortEndsTheWaitAndIsJournalledAsARefusal) {
  HttpPeer silent({"--silent"});
  AimAt(silent);
  RecordingSink dialog;
  vexo::ServiceWorker worker(*m_port, dialog);
  // Both are captured by reference and used on the worker's thread, so they must live until Join.
  const auto env = Env();
  const auto job = RequestJob(L"Застревание", {});
  // The full 30-second answer wait: only the abort can end it in time.
  ASSERT_FALSE(
      worker.Start([&](const std::atomic<bool>& aborted) { vexo::RunServiceRequest(job, env, aborted); }));
  // Waits until the peer has the request, so the abort strikes an exchange that is already waiting
  // for its answer.
  ASSERT_FALSE(Received(silent).empty());
  worker.Abort();
  EXPECT_TRUE(worker.Aborted());
  ASSERT_TRUE(dialog.WaitFor(1, 10s));
  worker.Join();
  EXPECT_EQ(m_shell.Events(),
            (std::vector<RecordingShell::Event>{{3, 10, 40, 44, kRefused + L" - Застревание"}}));
  EXPECT_TRUE(porttest::AwaitLine(silent, "CLOSED"));
}

TEST_F(ServiceWork, AnAbortThatCameBeforeTheConnectionIsRepeatedByTheTick) {
  HttpPeer silent({"--silent"});
  AimAt(silent);
  RecordingSink dialog;
  vexo::ServiceWorker worker(*m_port, dialog);
  std::latch go(1);
  // Starts as true, so the false checked at the end can only come from SendRequest.
  std::atomic<bool> result{true};
  // An exchange that starts only after the abort, which found nothing to shut down then.
  ASSERT_FALSE(worker.Start([&](const std::atomic<bool>&) {
    go.wait();
    // The port is called directly because RunServiceRequest would see the abort flag and send
    // nothing, and the late connection would never arise.
    result = m_port->SendRequest(L"<PULT/>");
  }));
  worker.Abort();
  go.count_down();
  ASSERT_FALSE(Received(silent).empty());
  // No close within 300 ms shows that the earlier abort did not reach this exchange, which is
  // still waiting on the silent peer.
  EXPECT_FALSE(dialog.WaitFor(1, 300ms));
  // The tick repeats the abort, now that there is a connection to shut down, and the exchange ends
  // with false.
  worker.Tick();
  ASSERT_TRUE(dialog.WaitFor(1, 10s));
  worker.Join();
  EXPECT_FALSE(result);
}
