#pragma once
// A pseudo-terminal pair for tests of serial links: the link opens the slave by its name, the
// test plays the device on the master, which is raw so that every byte passes unchanged.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace vexo::test {

class TestPty {
 public:
  // A peer program that a test starts passes false: the test may hold the pairs already (Hold).
  explicit TestPty(bool exclusive = true) : m_exclusive(exclusive) {
    if (m_exclusive) Hold(+1);
  }
  TestPty(const TestPty&) = delete;
  TestPty& operator=(const TestPty&) = delete;
  ~TestPty() {
    CloseBoth();
    if (m_exclusive) Hold(-1);
  }

  // False when the system has no pair to give or the master cannot be made raw.
  bool Open() {
    CloseBoth();
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) return false;
    m_name = name;
    termios t{};
    if (::tcgetattr(m_master, &t) != 0) return false;
    ::cfmakeraw(&t);
    return ::tcsetattr(m_master, TCSANOW, &t) == 0;
  }
  // The device goes away: the link's end hangs up.
  void CloseMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
  }
  void CloseBoth() {
    CloseMaster();
    if (m_slave >= 0) ::close(m_slave);
    m_slave = -1;
  }

  // What the device has received, waiting up to 5 s for each part until `n` bytes are there.
  std::vector<std::uint8_t> Reads(std::size_t n) const {
    std::vector<std::uint8_t> got;
    while (got.size() < n) {
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      std::uint8_t buf[1100];
      const auto r = ::read(m_master, buf, sizeof buf);
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }
  // Up to the buffer's size of what the device has received, waiting up to `timeoutMs` for it: 0
  // when nothing came, -1 when the link's end hung up or the read failed.
  long ReadSome(std::span<std::uint8_t> buffer, int timeoutMs) const {
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return 0;
    return static_cast<long>(::read(m_master, buffer.data(), buffer.size()));
  }
  // The device sends: the number of bytes written, -1 on a failure.
  long Writes(const void* data, std::size_t size) const {
    return static_cast<long>(::write(m_master, data, size));
  }
  bool HasInput() const {
    pollfd p{m_master, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  int Master() const { return m_master; }
  int Slave() const { return m_slave; }
  const std::string& Name() const { return m_name; }

 private:
  // The system hands a closed pair's name to the next caller, so a test that expects its closed
  // device to stay gone would open another test program's pair: pairs are used one program at a
  // time, across the test programs that CTest runs side by side.
  static void Hold(int delta) {
    static std::mutex mutex;
    static int count = 0;
    static int fd = -1;
    std::lock_guard lock(mutex);
    if (delta > 0 && count++ == 0) {
      fd = ::open("/tmp/vexo-test-pty.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd >= 0) ::flock(fd, LOCK_EX);
    } else if (delta < 0 && --count == 0 && fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }

  bool m_exclusive;
  int m_master = -1;
  int m_slave = -1;
  std::string m_name;
};

}  // namespace vexo::test
