#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errors/SystemError.h"

namespace vexo {

namespace {

struct BaudCode {
  std::uint32_t baud;
  speed_t code;
};
constexpr BaudCode kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedFor(std::uint32_t baud, speed_t& code) {
  for (const auto& b : kBauds)
    if (b.baud == baud) {
      code = b.code;
      return true;
    }
  return false;
}

constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;

bool ParityFor(std::uint8_t parity, tcflag_t& bits) {
  switch (static_cast<SerialParity>(parity)) {
    case SerialParity::None:
      bits = 0;
      return true;
    case SerialParity::Odd:
      bits = PARENB | PARODD;
      return true;
    case SerialParity::Even:
      bits = PARENB;
      return true;
    case SerialParity::Mark:
      bits = PARENB | CMSPAR | PARODD;
      return true;
    case SerialParity::Space:
      bits = PARENB | CMSPAR;
      return true;
  }
  return false;
}

std::uint32_t Errno() { return static_cast<std::uint32_t>(errno); }

int Remaining(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

// A Read or Write inside the port: Close waits for every one to leave before it closes the
// descriptor, so no call ever touches a number the system has handed out again.
class SerialPort::Use {
 public:
  explicit Use(SerialPort& port) : m_port(port) {
    std::lock_guard lock(port.m_mutex);
    if (port.m_fd < 0 || port.m_closing) return;
    ++port.m_users;
    m_fd = port.m_fd;
    m_wake = port.m_wakeRead;
  }
  ~Use() {
    if (m_fd < 0) return;
    std::lock_guard lock(m_port.m_mutex);
    if (--m_port.m_users == 0) m_port.m_idle.notify_all();
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  SerialPort& m_port;
  int m_fd = -1;
  int m_wake = -1;
};

SerialPort::~SerialPort() { Close(); }

bool SerialPort::IsOpen() const {
  std::lock_guard lock(m_mutex);
  return m_fd >= 0 && !m_closing;
}

SerialPort::OpenResult SerialPort::Reopen() { return Open(std::string(m_name), m_baud, m_parity); }

SerialPort::OpenResult SerialPort::Open(std::string_view name, std::uint32_t baud, std::uint8_t parity) {
  std::lock_guard lock(m_mutex);
  if (m_fd >= 0) return {Stage::Open, static_cast<std::uint32_t>(EBUSY)};
  m_name = std::string(name);
  m_baud = baud;
  m_parity = parity;

  const int fd = ::open(m_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {Stage::Open, Errno()};
  bool exclusive = false;
  const auto fail = [fd, &exclusive](Stage stage, std::uint32_t code) {
    if (exclusive) ::ioctl(fd, TIOCNXCL);  // as in Close: let go of our hold first
    ::close(fd);
    return OpenResult{stage, code};
  };
  // Only a terminal device will do: a setting naming an ordinary file is refused.
  if (!::isatty(fd)) return fail(Stage::Open, static_cast<std::uint32_t>(ENOTTY));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(Stage::Open, errno == EWOULDBLOCK ? EBUSY : Errno());
  if (::ioctl(fd, TIOCEXCL) != 0) return fail(Stage::Open, Errno());
  exclusive = true;

  termios t{};
  if (::tcgetattr(fd, &t) != 0) return fail(Stage::ReadSettings, Errno());
  speed_t speed = B0;
  tcflag_t parityBits = 0;
  if (!SpeedFor(baud, speed) || !ParityFor(parity, parityBits))
    return fail(Stage::WriteSettings, static_cast<std::uint32_t>(EINVAL));
  ::cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | PARMRK | INPCK);
  if (parityBits != 0) t.c_iflag |= INPCK;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS | kParityBits);
  t.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL | parityBits;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
    return fail(Stage::WriteSettings, Errno());
  // The system refuses a request of which nothing could be changed (a pseudo-terminal, which
  // has no line, drops the parity enable bit, so asking for the same settings again changes
  // nothing) and accepts one of which only a part took. So what counts is what the device holds
  // afterwards: the rate, 8-bit bytes and raw mode. Parity is left to the driver.
  const std::uint32_t setError = ::tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : Errno();
  termios got{};
  if (::tcgetattr(fd, &got) != 0) return fail(Stage::ReadSettings, Errno());
  const bool raw = (got.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (got.c_oflag & OPOST) == 0 &&
                   (got.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP)) == 0;
  if (!raw || (got.c_cflag & CSIZE) != CS8 || ::cfgetospeed(&got) != speed || ::cfgetispeed(&got) != speed)
    return fail(Stage::WriteSettings, setError != 0 ? setError : static_cast<std::uint32_t>(EINVAL));
  ::tcflush(fd, TCIOFLUSH);

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail(Stage::Open, Errno());
  m_fd = fd;
  m_wakeRead = wake[0];
  m_wakeWrite = wake[1];
  return {};
}

void SerialPort::Close() {
  std::unique_lock lock(m_mutex);
  if (m_fd < 0) return;
  if (m_closing) {  // another thread is closing it: leave when it has
    m_idle.wait(lock, [this] { return m_fd < 0; });
    return;
  }
  m_closing = true;
  const char byte = 1;
  [[maybe_unused]] const auto w = ::write(m_wakeWrite, &byte, 1);
  m_idle.wait(lock, [this] { return m_users == 0; });
  int dtr = TIOCM_DTR;
  ::ioctl(m_fd, TIOCMBIC, &dtr);  // a pseudo-terminal has no DTR; nothing to do then
  ::tcflush(m_fd, TCIOFLUSH);
  // The exclusive hold outlives the descriptor while anyone else keeps the device open (the
  // other end of a pseudo-terminal): we would then lock ourselves out of our own re-open.
  ::ioctl(m_fd, TIOCNXCL);
  ::close(m_fd);
  ::close(m_wakeRead);
  ::close(m_wakeWrite);
  m_fd = m_wakeRead = m_wakeWrite = -1;
  m_closing = false;
  m_idle.notify_all();
}

SerialPort::ReadResult SerialPort::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
  Use use(*this);
  if (use.m_fd < 0) return {ReadStatus::Closed};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pollfd fds[2] = {{use.m_fd, POLLIN, 0}, {use.m_wake, POLLIN, 0}};
    const int ready = ::poll(fds, 2, Remaining(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {ReadStatus::Failed, 0, Errno()};
    }
    if (fds[1].revents != 0) return {ReadStatus::Closed};
    if (ready == 0) return {ReadStatus::Timeout};
    if (fds[0].revents & POLLIN) {
      const auto n = ::read(use.m_fd, buffer.data(), buffer.size());
      if (n > 0) return {ReadStatus::Data, static_cast<std::size_t>(n)};
      if (n < 0 && errno != EAGAIN && errno != EINTR) return {ReadStatus::Failed, 0, Errno()};
      // After a hang-up the device reads as empty for ever: that is a failure, not a pause.
      if (fds[0].revents & (POLLHUP | POLLERR))
        return {ReadStatus::Failed, 0, static_cast<std::uint32_t>(EIO)};
      return {ReadStatus::Data, 0};
    }
    return {ReadStatus::Failed, 0, static_cast<std::uint32_t>(EIO)};  // hang-up or error only
  }
}

bool SerialPort::Write(std::span<const std::uint8_t> bytes) {
  Use use(*this);
  if (use.m_fd < 0) {
    SetLastSystemError(EBADF);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * bytes.size());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(use.m_fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;  // errno is the last error
    pollfd fds[2] = {{use.m_fd, POLLOUT, 0}, {use.m_wake, POLLIN, 0}};
    const int left = Remaining(deadline);
    const int ready = left == 0 ? 0 : ::poll(fds, 2, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) {
      SetLastSystemError(ETIMEDOUT);
      return false;
    }
    if (fds[1].revents != 0) {
      SetLastSystemError(EBADF);
      return false;
    }
  }
  return true;
}

}  // namespace vexo
