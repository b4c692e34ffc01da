/*
 * Prepares maintenance requests and structure documents for the service and posts them from a
 * worker thread. On the GUI thread the fault texts are gathered and MakeServiceDocument turns the
 * working tree into finished text; the Run functions then need just that text and the ServiceEnv.
 * ServiceWorker runs one such job at a time and shares an abort flag with it, which the jobs read
 * before sending. The close message is posted once the job has returned or thrown.
 */
#include "console/config/ServiceLogic.h"

#include <algorithm>
#include <cmath>

#include "common/link/errors/ErrorXML.h"
#include "common/link/http/RequestPort.h"
#include "common/link/log/LogFile.h"
#include "console/model/RootS.h"

namespace vexo {
namespace {

constexpr std::uint32_t kStrNoValue = 33369;
constexpr std::uint32_t kStrRequestAccepted = 34272;
constexpr std::uint32_t kStrRequestRefused = 34273;
constexpr std::uint32_t kStrStructureSent = 34275;
constexpr std::uint32_t kStrStructureFailed = 34276;
// The standard reasons have consecutive string ids, 34334 to 34346, so a new one must follow the
// last id and raise kReasonCount.
constexpr std::uint32_t kStrFirstReason = 34334;
constexpr std::uint32_t kReasonCount = 13;

// Half a second in days: a stamp this close to the start value means nothing was reported.
constexpr double kHalfSecond = 0.5 / 86400.0;

// States that say nothing about a fault to be mended.
bool IsLeftOut(std::int32_t code) { return code == 25 || code == 27 || code == 28; }

}  // namespace

std::vector<std::wstring> ServiceReasons(const std::vector<std::wstring>& settings) {
  if (!settings.empty()) return settings;
  std::vector<std::wstring> reasons;
  for (std::uint32_t i = 0; i < kReasonCount; ++i) reasons.push_back(StrFromRes(kStrFirstReason + i));
  return reasons;
}

// Rejects just the empty text; a reason made of blanks passes.
std::optional<std::wstring> ValidateReason(std::wstring_view reason) {
  if (reason.empty()) return StrFromRes(kStrNoValue);
  return std::nullopt;
}

// Holds the bar at its end once the range is used up: 12 seconds gives 12, 45 gives 30.
int ServiceProgress(int seconds) { return std::clamp(seconds, 0, kServiceProgressRange); }

std::vector<std::wstring> GatherFaultTexts(const CLiftB& lift, ServiceStates& states, LogFile& log) {
  std::vector<std::wstring> texts;
  if (std::fabs(lift.Reported().m_times[1].Value() - CDev::kNoTime.Value()) < kHalfSecond) return texts;
  try {
    states.OpenScanState(lift.IdDB);
    std::int32_t code = 0, value = 0;
    std::wstring text;
    // Each record's text is cleared after use, so a record that leaves the text untouched cannot
    // repeat the previous one.
    while (states.NextState(lift.IdDB, code, text, value)) {
      if (!IsLeftOut(code) && !text.empty()) texts.push_back(text);
      text.clear();
    }
    std::wstring car;
    OleDate first = OleDate::Null(), second = OleDate::Null();
    states.StateCar(lift.IdDB, car, first, second);
    // The car's text decides here, not StateCar's result; the two drive times are read because the
    // call requires them and are then dropped.
    if (!car.empty()) texts.push_back(car);
  } catch (const ErrorXML& e) {
    // The dialog still opens; the request then carries what was read.
    if (!e.Text().empty()) log.PutErr(e.Text(), e.Code(), true);
  }
  return texts;
}

// Fills a temporary CRootS from the working tree and serialises it. If the building succeeds but
// the XML step throws ErrorXML, built stays true while xml stays empty, and the two Run functions
// treat that case differently.
ServiceDocument MakeServiceDocument(CRootB& working, std::int32_t contentKind, const CLiftB* lift,
                                    std::wstring_view reason, const std::vector<std::wstring>& faultTexts,
                                    std::wstring_view user, LogFile& log) {
  ServiceDocument document;
  CRootS server(&working);
  server.m_contentKind = contentKind;
  try {
    document.built = BuildFromStruct(working, server, lift, reason, faultTexts, user);
    if (document.built) {
      server.XMLCreateDoc();
      server.XMLCreate();
      document.xml = server.m_document.Text(XmlLayout::Raw);
    }
  } catch (const ErrorXML& e) {
    log.PutErr(e.Text(), e.Code(), false);
  }
  // Placed after the catch so that the temporary document is released after a logged ErrorXML as
  // well.
  server.XMLRelease();
  return document;
}

void RunServiceRequest(const ServiceRequestJob& job, const ServiceEnv& env,
                       const std::atomic<bool>& aborted) {
  if (!job.document.built || !job.document.xml) return;
  // An abort seen here skips the sending altogether, and the request is then journalled as
  // refused, just like one the port turned down.
  const bool accepted = !aborted && env.port->SendRequest(*job.document.xml);
  const std::wstring text =
      StrFromRes(accepted ? kStrRequestAccepted : kStrRequestRefused) + L" - " + job.reason;
  try {
    env.shell->SendEvent(kServiceEventKind, accepted ? kServiceAccepted : kServiceRefused, job.lift,
                         kServiceEventValue, text, {});
  } catch (const ErrorXML& e) {
    if (!e.Text().empty()) env.log->PutErr(e.Text(), e.Code(), true);
  }
}

void RunServiceStructure(const ServiceDocument& document, const ServiceEnv& env,
                         const std::atomic<bool>& aborted) {
  if (!document.built) return;
  // Unlike the request worker, a document that was built but has no text is not passed over in
  // silence: it is reported as a failed sending.
  const bool sent = document.xml && !aborted && env.port->SendRequest(*document.xml);
  const std::wstring text = StrFromRes(sent ? kStrStructureSent : kStrStructureFailed);
  env.log->Put(text);
  env.shell->ShowBox(text, sent ? ServiceBoxIcon::Information : ServiceBoxIcon::Exclamation);
}

std::error_code ServiceWorker::Start(Work work) {
  // The previous thread must be joined first, since assigning to a joinable std::thread terminates
  // the program. Clearing the flag after the join also keeps an aborted earlier job from seeing
  // its abort withdrawn.
  Join();
  m_aborted = false;
  try {
    m_thread = std::thread([this, work = std::move(work)] {
      try {
        work(m_aborted);
      } catch (...) {
        // The works report their own failures; the dialog must close all the same.
      }
      m_dialog.Post(kServiceClose, 0, 0);
    });
  } catch (const std::system_error& e) {
    return e.code();
  }
  return {};
}

void ServiceWorker::Abort() {
  // The flag is set before the shutdown, so a job that has not reached its sending yet finds it
  // and does not start one.
  m_aborted = true;
  m_port.Shutdown();
}

void ServiceWorker::Tick() {
  // Running() stays true until Join, even after the work has returned, so the shutdown may be
  // repeated up to that point.
  if (m_aborted && Running()) m_port.Shutdown();
}

void ServiceWorker::Join() {
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace vexo
