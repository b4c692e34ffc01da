#pragma once
// What Flasmo's tests share: a second process that holds a page's lock, the machine profile's
// guest key start value, and a notification component that records what it is told.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/instance/InstanceLock.h"
#include "platform/ipc/Bus.h"
#include "platform/profile/Profile.h"
#include "tools/common/ToolApp.h"
#include "tools/firmware/LoaderRules.h"
#include "tools/firmware/NotifyService.h"

namespace flasmo::test {

// A child process that takes the page's lock (in the folder, or the runtime folder) and holds it
// until it is killed, as another loader would.
class LockHolder {
 public:
  LockHolder(const std::wstring& unit, int page, const std::filesystem::path& folder = {}) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      vexo::InstanceLock lock;
      const char ok = OpenUnitLock(lock, unit, page, folder) ? '1' : '0';
      (void)!::write(ready[1], &ok, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = '0';
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    ::close(ready[0]);
  }
  ~LockHolder() { Kill(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  // Its death lets the lock go.
  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
};

// The guest key's start value in the machine profile (VEXO_HOME already set).
inline void SetGuestKeyStart() {
  const LinkKeyBytes start = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  vexo::ProfileStore machine(vexo::ProfileStore::HivePath(vexo::Hive::Machine));
  ASSERT_TRUE(machine.SetBinary(vexo::kKeysProfileKey, kGuestKeyStartValue,
                                vexo::ProfileBytes(start.begin(), start.end())));
}

// The notification component on the bus at the address: "program|message" of every call.
class NotifyRecorder {
 public:
  explicit NotifyRecorder(const std::string& address)
      : m_bus(vexo::ipc::Bus::AtAddress(address, kNotifyName)) {
    if (!m_bus) return;
    m_object = m_bus->Export(
        kNotifyPath, kNotifyInterface,
        {{kNotifyMethod, "ssii", "u", [this](const vexo::ipc::Values& in) {
            std::lock_guard hold(m_lock);
            m_heard.push_back(std::get<std::string>(in[0]) + "|" + std::get<std::string>(in[1]));
            return vexo::ipc::Values{std::uint32_t{0}};
          }}});
  }
  bool Ready() const { return m_object != nullptr; }
  std::vector<std::string> Heard() {
    std::lock_guard hold(m_lock);
    return m_heard;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_heard;
  std::unique_ptr<vexo::ipc::Bus> m_bus;
  std::unique_ptr<vexo::ipc::Exported> m_object;
};

}  // namespace flasmo::test
