/*
 * Lets a test drive a CRoot against a scripted server object and then inspect what passed in both
 * directions. Every interface method of the fake goes through one private helper that, under the
 * object's mutex, notes the call, takes the next scripted result and copies inputs or outputs
 * between the arguments and public fields. A test therefore fills the output fields and scripts
 * before the calls and reads the notes afterwards. The fixture builds a root whose link points at
 * its own recorders, while a separate root subclass hands out a sender supplied by the test.
 */
#pragma once
// Doubles of the dispatch server's side for the root's server tests: a server object whose
// results the test scripts per method, the callback sink's targets, and a root wired to them.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/dsp/VEXODsp.h"
#include "console/model/Root.h"
#include "console/model/tests/RecordingShell.h"
#include "platform/messages/tests/RecordingSink.h"

namespace vexo::testing {

// A server object: each method answers the next result scripted for it (S_OK when none is left)
// and the outputs the test set; every call is noted by its method name. Any thread.
class FakeDsp : public IVEXODsp {
 public:
  // Replaces whatever is still queued for the method instead of adding to it. With a failure and
  // then S_OK scripted, the first call fails, the second succeeds, and later ones get S_OK because
  // the queue is empty. The key must match the name the override passes to Next, or the script is
  // never used.
  void Script(const std::string& method, std::vector<HRESULT> results) {
    std::lock_guard lock(m_mutex);
    m_results[method].assign(results.begin(), results.end());
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  std::size_t CallsOf(const std::string& method) {
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    // The comparison binds tighter than +=, so each match adds one.
    for (const auto& c : m_calls) n += c == method;
    return n;
  }

  // Outputs, set before the calls.
  Connection connection;
  // One field can feed several methods: count answers the three StateOpen calls, value answers
  // both NextState and ChangeUser. A test that mixes such calls has to reset the field between
  // them.
  std::uint32_t status = 0, count = 0, value = 0, value2 = 0;
  // Shared by GetUsers, NextState, GetPathGGS and StateCar.
  std::wstring text;
  double date = 0.0, date2 = 0.0, number = 0.0;
  LogRecord record;
  StatDriv statDriv;
  CheckPoint checkPoint;
  // The lift that GetStatDriv and GetCheckPoint report back. It is separate from lastLift, so an
  // answer does not disturb the recorded input.
  std::uint32_t liftOut = 0;
  // Inputs as the last call of the method saw them.
  OpenLog openLog;
  // One slot for the lift or unit of whichever method stored it last. Methods that don't store it,
  // such as EventLog or Refresh, leave the earlier value, so read it right after the call of
  // interest.
  std::uint32_t lastLift = 0;
  Bytes lastBytes;
  EventFields lastFields;
  // Shared ownership taken by Advise. Unadvise leaves it in place, so the receiver lives at least
  // until another Advise replaces it or this object goes away.
  std::shared_ptr<IVEXODspReceive> sink;

  HRESULT GetUsers(std::wstring& users) override {
    return Next("GetUsers", [&] { users = text; });
  }
  HRESULT OnGGS(std::uint32_t lift, std::uint32_t) override { return Lift("OnGGS", lift); }
  HRESULT OffGGS(std::uint32_t lift) override { return Lift("OffGGS", lift); }
  // Keeps the lift, the fault bytes and the fields; the time and the text are dropped, so a test
  // can't check them here.
  HRESULT Event(std::uint32_t lift, double, const Bytes& faultBytes, const EventFields& fields,
                const std::wstring&) override {
    return Next("Event", [&] {
      lastLift = lift;
      lastBytes = faultBytes;
      lastFields = fields;
    });
  }
  HRESULT Refresh() override { return Next("Refresh"); }
  HRESULT SubscripDial(std::uint32_t unit, std::uint32_t) override { return Lift("SubscripDial", unit); }
  HRESULT GetStatusGroup(std::uint32_t, std::uint32_t& s) override {
    return Next("GetStatusGroup", [&] { s = status; });
  }
  HRESULT OpenScanState(std::uint32_t lift) override { return Lift("OpenScanState", lift); }
  HRESULT NextState(std::uint32_t, std::uint32_t& v1, std::wstring& t, std::uint32_t& v2) override {
    return Next("NextState", [&] {
      v1 = value;
      t = text;
      v2 = value2;
    });
  }
  HRESULT CleanErr(std::uint32_t lift) override { return Lift("CleanErr", lift); }
  HRESULT MngOutput(std::uint32_t lift, std::uint32_t, const Bytes& bytes) override {
    return Next("MngOutput", [&] {
      lastLift = lift;
      lastBytes = bytes;
    });
  }
  HRESULT GradOff(std::uint32_t lift) override { return Lift("GradOff", lift); }
  HRESULT TestGGS(std::uint32_t lift) override { return Lift("TestGGS", lift); }
  HRESULT Suspend(std::uint32_t lift) override { return Lift("Suspend", lift); }
  HRESULT StateOpenLog(std::uint32_t& c, const OpenLog& selection) override {
    return Next("StateOpenLog", [&] {
      c = count;
      openLog = selection;
    });
  }
  HRESULT EventLog(std::uint32_t, LogRecord& r) override {
    return Next("EventLog", [&] { r = record; });
  }
  HRESULT CloseLog() override { return Next("CloseLog"); }
  HRESULT ParamStatist(std::uint32_t lift, double& d, double& v) override {
    return Next("ParamStatist", [&] {
      lastLift = lift;
      d = date;
      v = number;
    });
  }
  HRESULT StateOpenStatist(std::uint32_t& c, std::uint32_t lift, double, double) override {
    return Next("StateOpenStatist", [&] {
      lastLift = lift;
      c = count;
    });
  }
  HRESULT GetStatDriv(std::uint32_t, std::uint32_t& lift, StatDriv& out) override {
    return Next("GetStatDriv", [&] {
      lift = liftOut;
      out = statDriv;
    });
  }
  HRESULT CloseStatDriv() override { return Next("CloseStatDriv"); }
  HRESULT StateOpenErr(std::uint32_t& c, std::uint32_t lift, double, double) override {
    return Next("StateOpenErr", [&] {
      lastLift = lift;
      c = count;
    });
  }
  HRESULT GetCheckPoint(std::uint32_t, std::uint32_t& lift, CheckPoint& out) override {
    return Next("GetCheckPoint", [&] {
      lift = liftOut;
      out = checkPoint;
    });
  }
  HRESULT CloseCheckPoint() override { return Next("CloseCheckPoint"); }
  HRESULT SendMsg(std::uint32_t unit, std::uint32_t, const Bytes& bytes) override {
    return Next("SendMsg", [&] {
      lastLift = unit;
      lastBytes = bytes;
    });
  }
  HRESULT SubscripMsg(std::uint32_t unit, std::uint32_t) override { return Lift("SubscripMsg", unit); }
  HRESULT GetPathGGS(std::wstring& path) override {
    return Next("GetPathGGS", [&] { path = text; });
  }
  HRESULT ChangeUser(const std::wstring&, const std::wstring&, std::uint32_t& v) override {
    return Next("ChangeUser", [&] { v = value; });
  }
  HRESULT SetStructAndUsers(const std::wstring&, const std::wstring&) override {
    return Next("SetStructAndUsers");
  }
  // The output array is left as the caller passed it.
  HRESULT StatLUNode(std::uint32_t, std::uint32_t, std::uint32_t, std::array<std::uint32_t, 7>&) override {
    return Next("StatLUNode");
  }
  HRESULT RefreshLU(std::uint32_t lift) override { return Lift("RefreshLU", lift); }
  HRESULT ReConnect(Connection& out) override {
    return Next("ReConnect", [&] { out = connection; });
  }
  HRESULT Connect2(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                   Connection& out) override {
    return Next("Connect2", [&] { out = connection; });
  }
  HRESULT SaveProfile(const std::wstring&, const std::wstring&) override { return Next("SaveProfile"); }
  HRESULT StateCar(std::uint32_t, std::wstring& t, double& d1, double& d2) override {
    return Next("StateCar", [&] {
      t = text;
      d1 = date;
      d2 = date2;
    });
  }
  HRESULT Advise(std::shared_ptr<IVEXODspReceive> s, std::uint32_t& cookie) override {
    return Next("Advise", [&] {
      sink = std::move(s);
      // A fixed cookie, the same for every subscription; Unadvise accepts any value.
      cookie = 7;
    });
  }
  HRESULT Unadvise(std::uint32_t) override { return Next("Unadvise"); }

 private:
  // The default type is needed because a template parameter can't be deduced from a default
  // argument. A lambda without captures converts to this plain function pointer, which lets Next
  // be called with a name alone.
  template <typename Out = void (*)()>
  HRESULT Next(
      const std::string& method, Out out = [] {}) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(method);
    // Indexing creates an empty queue for a method that was never scripted, which then takes the
    // S_OK path.
    auto& results = m_results[method];
    HRESULT hr = S_OK;
    if (!results.empty()) {
      hr = results.front();
      results.pop_front();
    }
    // Runs whatever the result is, so a scripted failure still fills the outputs and records the
    // inputs. It also runs with the mutex held: the callable must not call Script, Calls or
    // CallsOf, which lock the same non-recursive mutex.
    out();
    return hr;
  }
  // Shortcut for methods whose only input worth keeping is the lift or unit.
  HRESULT Lift(const std::string& method, std::uint32_t lift) {
    return Next(method, [&] { lastLift = lift; });
  }

  std::mutex m_mutex;
  std::map<std::string, std::deque<HRESULT>> m_results;
  std::vector<std::string> m_calls;
};

// The callback sink's targets, recording what reaches them from any thread.
class SinkTargets : public IInputEventQueue, public IToolDialogs, public IUnitForward {
 public:
  void Put(const InputEvent& e) override {
    std::lock_guard lock(m_mutex);
    m_queued.push_back(e);
  }
  // Only the number of packets is kept, not the tool or the content.
  void DispatchPacket(std::uint32_t, const CPackLU&) override {
    std::lock_guard lock(m_mutex);
    ++m_dialogPackets;
  }
  void ForwardToLU(std::uint32_t unit, const CPackLU&) override {
    std::lock_guard lock(m_mutex);
    m_units.push_back(unit);
  }
  // Returns a copy made under the lock, so the test can walk it while other threads go on adding
  // events.
  std::vector<InputEvent> Queued() {
    std::lock_guard lock(m_mutex);
    return m_queued;
  }
  std::vector<std::uint32_t> Units() {
    std::lock_guard lock(m_mutex);
    return m_units;
  }
  int DialogPackets() {
    std::lock_guard lock(m_mutex);
    return m_dialogPackets;
  }

 private:
  std::mutex m_mutex;
  std::vector<InputEvent> m_queued;
  std::vector<std::uint32_t> m_units;
  int m_dialogPackets = 0;
};

// A root whose server link reaches the test's targets; `create` makes its server objects.
// A root whose remote road ends at the test's link.
class RemoteRoot : public CRoot {
 public:
  using CRoot::CRoot;
  // Not owned. It must be set before the first operation that takes the remote road, since
  // RemoteSender dereferences it unchecked, and it must stay valid as long as the root may send.
  CSendDisp* sender = nullptr;

 protected:
  CSendDisp& RemoteSender() override { return *sender; }
};

class ServerRootFixture : public ::testing::Test {
 protected:
  using Create = std::function<HRESULT(std::shared_ptr<IVEXODsp>&)>;

  // The root comes back with its link set but without ConnectServer having been called here; that
  // step is the caller's. The root is given pointers to this fixture's members, so it must be
  // destroyed before the fixture, as a local of the test body is.
  std::unique_ptr<CRoot> MakeRoot(Create create, std::shared_ptr<MessagePump> pump = nullptr) {
    auto root = std::make_unique<CRoot>(RootEnv{&m_shell, &m_gui}, nullptr);
    root->m_userName = L"Иванов";
    root->m_password = L"секрет";
    CRoot::ServerLink link;
    // One recorder plays all three roles, so a test looks in a single place for queued events,
    // dialog packets and forwarded units.
    link.queue = &m_targets;
    link.tools = &m_targets;
    link.toolPort = &m_targets;
    link.gui = &m_gui;
    link.pump = std::move(pump);
    link.create = std::move(create);
    // The link is moved in, so every field has to be filled before this point.
    root->SetServerLink(std::move(link));
    return root;
  }

  RecordingShell m_shell;
  test::RecordingSink m_gui;
  SinkTargets m_targets;
};

}  // namespace vexo::testing
