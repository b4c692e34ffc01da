#pragma once
// Doubles of the root's state scan, the shell and the dialog, and a park with a request port
// aimed at the maintenance service double, shared by the logic and the window tests.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/http/tests/PortTestSupport.h"
#include "console/config/ServiceLogic.h"
#include "console/model/Lift.h"
#include "console/model/tests/ParkFixture.h"

namespace servicetest {

using namespace std::chrono_literals;

// The server's state records of one scan; records what it was asked.
class FakeStates : public vexo::ServiceStates {
 public:
  struct Record {
    std::int32_t code;
    std::wstring text;
  };

  void OpenScanState(std::int32_t lift) override {
    calls.push_back(L"OpenScanState " + std::to_wstring(lift));
    m_next = 0;
  }
  bool NextState(std::int32_t lift, std::int32_t& code, std::wstring& text, std::int32_t& value) override {
    calls.push_back(L"NextState " + std::to_wstring(lift));
    if (m_next == failAt) throw ErrorXML(L"m_pIVEXODsp->NextState", 0x80004005u);
    if (m_next >= records.size()) return false;
    code = records[m_next].code;
    text = records[m_next].text;
    value = 1;
    ++m_next;
    return true;
  }
  bool StateCar(std::int32_t lift, std::wstring& text, vexo::OleDate&, vexo::OleDate&) override {
    calls.push_back(L"StateCar " + std::to_wstring(lift));
    text = car;
    return true;
  }

  std::vector<Record> records;
  std::wstring car;
  std::size_t failAt = std::size_t(-1);
  std::vector<std::wstring> calls;

 private:
  std::size_t m_next = 0;
};

// The shell's journal and boxes, as the workers hand them over (from their thread).
class RecordingShell : public vexo::ServiceShell {
 public:
  struct Event {
    std::int32_t kind, code, lift, value;
    std::wstring text;
    bool operator==(const Event&) const = default;
  };
  struct Box {
    std::wstring text;
    vexo::ServiceBoxIcon icon;
    bool operator==(const Box&) const = default;
  };

  bool SendEvent(std::int32_t kind, std::int32_t code, std::int32_t lift, std::int32_t value,
                 const std::wstring& text, std::span<const std::uint8_t>) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back({kind, code, lift, value, text});
    return true;
  }
  void ShowBox(const std::wstring& text, vexo::ServiceBoxIcon icon) override {
    std::lock_guard lock(m_mutex);
    m_boxes.push_back({text, icon});
  }
  std::vector<Event> Events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<Box> Boxes() {
    std::lock_guard lock(m_mutex);
    return m_boxes;
  }

 private:
  std::mutex m_mutex;
  std::vector<Event> m_events;
  std::vector<Box> m_boxes;
};

// The dialog as its worker sees it: the messages posted to it.
class RecordingSink : public vexo::IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t, std::intptr_t) override {
    std::lock_guard lock(m_mutex);
    m_messages.push_back(message);
    m_cv.notify_all();
  }
  bool WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_messages.size() >= count; });
  }
  std::vector<std::uint32_t> Messages() {
    std::lock_guard lock(m_mutex);
    return m_messages;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::uint32_t> m_messages;
};

// The bytes the double received, as text (head and UTF-8 body).
inline std::string Received(vexo::test::PeerProcess& peer) {
  const auto hex = porttest::AwaitLine(peer, "REQUEST ");
  if (!hex) return {};
  std::string out;
  for (std::size_t i = 0; i + 1 < hex->size(); i += 2)
    out += static_cast<char>(std::stoi(hex->substr(i, 2), nullptr, 16));
  return out;
}

// The small park (lift "п1", IdDB 40, has reported since the console started), a port with its
// logs and the doubles, gathered into the dialogs' environment.
class ServiceFixture : public porttest::PortFixture {
 protected:
  void SetUp() override {
    PortFixture::SetUp();
    vexo::testing::LoadPark(m_root);
    auto* point = static_cast<CNodeTreeB*>(m_root.m_children.at(0));
    auto* home =
        static_cast<CNodeTreeB*>(static_cast<CNodeTreeB*>(point->m_children.at(0))->m_children.at(0));
    m_lift = static_cast<CLift*>(home->m_children.at(0));
    m_lift->ReportedForWrite().m_times[1] = vexo::OleDate::FromParts(2026, 12, 15, 9, 30);
  }

  vexo::ServiceEnv Env() {
    vexo::ServiceEnv env;
    env.log = &*m_log;
    env.port = &*m_port;
    env.shell = &m_shell;
    env.states = &m_states;
    env.user = L"Иванов";
    return env;
  }
  void AimAt(porttest::HttpPeer& peer) { m_port->SetUrl(L"http://127.0.0.1:" + peer.Port() + L"/service"); }

  vexo::testing::WorkRoot m_root;
  CLift* m_lift = nullptr;
  FakeStates m_states;
  RecordingShell m_shell;
};

// The service's two answers and what each leaves in the journal.
inline const std::wstring kAccepted = L"Заявка на обслуживание лифта успешно послана в службу обслуживания";
inline const std::wstring kRefused = L"Заявка на обслуживание лифта не принята службой обслуживания";
struct Outcome {
  const char* name;
  const char* status;
  std::int32_t code;
  std::wstring text;
};
inline const Outcome kOutcomes[] = {{"accepted", "HTTP/1.1 200 OK", 11, kAccepted},
                                    {"refused", "HTTP/1.1 500 Internal Server Error", 10, kRefused}};

}  // namespace servicetest
