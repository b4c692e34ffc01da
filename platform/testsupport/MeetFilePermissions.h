#pragma once
// Test support: while a MeetFilePermissions lives, the calling thread meets file permissions as
// any user does, root too, so that a test of an unreadable file runs where the tests run as root.
// It lowers the thread's effective capabilities that override file permissions; they stay in
// the permitted set and are raised again when it goes. Other threads keep theirs.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace vexo::test {

class MeetFilePermissions {
 public:
  MeetFilePermissions() {
    m_ok = Get(m_saved);
    if (!m_ok) return;
    __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
    lowered[0].effective &= ~kOverrides;
    m_ok = Set(lowered);
  }
  ~MeetFilePermissions() {
    if (m_ok) Set(m_saved);
  }
  MeetFilePermissions(const MeetFilePermissions&) = delete;
  MeetFilePermissions& operator=(const MeetFilePermissions&) = delete;

  // False when the capabilities could not be read or lowered: then root still reads anything.
  bool Active() const { return m_ok; }

 private:
  static constexpr std::uint32_t kOverrides = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;

  static bool Get(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
  }
  static bool Set(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
  }

  __user_cap_data_struct m_saved[2] = {};
  bool m_ok = false;
};

}  // namespace vexo::test
