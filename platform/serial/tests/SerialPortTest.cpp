/*
 * Drives a serial port over a pseudo-terminal whose master end the test reads and writes as the
 * device. A fresh pair is made for each fixture test, and the port opens the slave by name. The
 * test holds its own descriptor of that slave, so it can read back the terminal settings that an
 * open left there. The cases cover traffic both ways, timeouts, hang-up, closing during a read,
 * refused opens and reopening. The last two tests need no pair and check the pause arithmetic and
 * the wait.
 */
#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors/SystemError.h"
#include "platform/serial/tests/TestPty.h"

using namespace std::chrono_literals;
using vexo::SerialPort;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A pseudo-terminal pair: the port opens the slave by name, the test plays the device on the
// master.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on descriptors of
    // -1.
    ASSERT_TRUE(m_pty.Open());
    m_master = m_pty.Master();
    m_slave = m_pty.Slave();
    m_name = m_pty.Name();
  }
  void TearDown() override { m_port.Close(); }

  Bytes DeviceReads(std::size_t n) { return m_pty.Reads(n); }
  // What the port reads, over as many reads as it takes.
  Bytes PortReads(std::size_t n) {
    Bytes got;
    while (got.size() < n) {
      std::uint8_t buf[1025];
      const auto r = m_port.Read(buf, 5000ms);
      // A timeout or failure ends the loop with what came so far, so the caller's comparison fails
      // instead of the test hanging.
      if (r.status != SerialPort::ReadStatus::Data) break;
      got.insert(got.end(), buf, buf + r.count);
    }
    return got;
  }

  vexo::test::TestPty m_pty;
  // Copies of descriptors that m_pty owns and closes; m_master is stale once CloseMaster has run.
  int m_master = -1;
  int m_slave = -1;
  std::string m_name;
  SerialPort m_port;
};

}  // namespace

TEST_F(Pty, WritesAndReadsBothWays) {
  ASSERT_TRUE(m_port.Open(m_name, 115200, 0));
  EXPECT_TRUE(m_port.IsOpen());
  // Every byte value passes unchanged: no line editing, no CR/LF mapping, no flow control.
  Bytes frame(256);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
  frame.insert(frame.begin(), {0xFF, 0x01, 0x00});
  ASSERT_TRUE(m_port.Write(frame));
  EXPECT_EQ(DeviceReads(frame.size()), frame);

  // With IXON the line would swallow 0x11 and 0x13, with ISIG it would take 0x03 as an interrupt,
  // and with ICRNL it would turn '\r' into '\n'. 0xFF 0x00 is how termios marks a parity error
  // under PARMRK, so here it must arrive as plain data.
  const Bytes answer{0xFF, 0x00, 0x03, '\r', '\n', 0x11, 0x13, 0x03};
  ASSERT_EQ(::write(m_master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  EXPECT_EQ(PortReads(answer.size()), answer);
}

TEST_F(Pty, ReadTimesOutWhenNothingArrives) {
  ASSERT_TRUE(m_port.Open(m_name, 115200, 0));
  std::uint8_t buf[16];
  const auto start = std::chrono::steady_clock::now();
  const auto r = m_port.Read(buf, 50ms);
  EXPECT_EQ(r.status, SerialPort::ReadStatus::Timeout);
  EXPECT_EQ(r.count, 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST_F(Pty, ReadFailsOnceTheDeviceHangsUp) {
  ASSERT_TRUE(m_port.Open(m_name, 115200, 0));
  m_pty.CloseMaster();  // the adapter is pulled: the port reads as empty from now on
  std::uint8_t buf[16];
  // The hang-up must come out as a failure, neither as a timeout nor as data of zero bytes.
  const auto r = m_port.Read(buf, 5000ms);
  EXPECT_EQ(r.status, SerialPort::ReadStatus::Failed);
  EXPECT_EQ(r.code, static_cast<std::uint32_t>(EIO));
}

TEST_F(Pty, CloseFromAnotherThreadEndsABlockedRead) {
  ASSERT_TRUE(m_port.Open(m_name, 115200, 0));
  std::atomic<bool> reading = false;
  SerialPort::ReadResult result;
  std::thread reader([&] {
    std::uint8_t buf[16];
    // Set just before the read, so Close may arrive before the read has blocked; the result must
    // be Closed either way.
    reading = true;
    result = m_port.Read(buf, 60s);
  });
  while (!reading) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  m_port.Close();
  // result is a plain variable: the join is what makes it readable here.
  reader.join();
  EXPECT_EQ(result.status, SerialPort::ReadStatus::Closed);
  // Far below the 60 s the read was given, so its own timeout cannot have ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_FALSE(m_port.IsOpen());

  std::uint8_t buf[4];
  EXPECT_EQ(m_port.Read(buf, 0ms).status, SerialPort::ReadStatus::Closed);
  EXPECT_FALSE(m_port.Write(Bytes{1}));
  EXPECT_EQ(vexo::LastSystemError(), static_cast<std::uint32_t>(EBADF));
  m_port.Close();  // again: nothing
}

TEST_F(Pty, AppliesBaudAndParity) {
  struct Case {
    const char* name;
    std::uint32_t baud;
    std::uint8_t parity;
    speed_t speed;
    tcflag_t parityBits;
  };
  // Mark and space are stick parity: CMSPAR fixes the parity bit, at 1 with PARODD and at 0
  // without it.
  const Case cases[] = {
      {"none", 115200, 0, B115200, 0},
      {"odd", 9600, 1, B9600, PARENB | PARODD},
      {"even", 19200, 2, B19200, PARENB},
      {"mark", 57600, 3, B57600, PARENB | PARODD | CMSPAR},
      {"space", 38400, 4, B38400, PARENB | CMSPAR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_port.Open(m_name, c.baud, c.parity));
    termios t{};
    // The settings belong to the terminal and not to a descriptor, so the test's own slave shows
    // what the port applied.
    ASSERT_EQ(::tcgetattr(m_slave, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), c.speed);
    EXPECT_EQ(::cfgetispeed(&t), c.speed);
    // A pseudo-terminal keeps the odd and stick bits but always clears the enable bit.
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parityBits & ~static_cast<tcflag_t>(PARENB));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    // Even parity leaves PARODD and CMSPAR clear, just as no parity does, and PARENB does not
    // survive here, so INPCK is what tells the two apart.
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(m_port.Baud(), c.baud);
    EXPECT_EQ(m_port.Parity(), c.parity);
    // An open port refuses another Open with EBUSY, so the next case needs it closed.
    m_port.Close();
  }
}

TEST_F(Pty, OpenRefusesWhatItCannotHonour) {
  struct Case {
    const char* name;
    std::string device;
    std::uint32_t baud;
    std::uint8_t parity;
    SerialPort::Stage stage;
    std::uint32_t code;
  };
  // A device that is missing or no terminal fails at the Open stage with the system's code; a rate
  // or parity code that cannot be set fails at WriteSettings with EINVAL.
  const Case cases[] = {
      {"no such device", "/nonexistent/ttyUSB9", 115200, 0, SerialPort::Stage::Open, ENOENT},
      {"not a terminal", "/dev/null", 115200, 0, SerialPort::Stage::Open, ENOTTY},
      {"unknown rate", m_name, 12345, 0, SerialPort::Stage::WriteSettings, EINVAL},
      {"zero rate", m_name, 0, 0, SerialPort::Stage::WriteSettings, EINVAL},
      {"parity code 5", m_name, 115200, 5, SerialPort::Stage::WriteSettings, EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = m_port.Open(c.device, c.baud, c.parity);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.stage, c.stage);
    EXPECT_EQ(r.code, c.code);
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_EQ(m_port.Name(), c.device);  // kept for a later re-open
  }
  ASSERT_TRUE(m_port.Open(m_name, 115200, 0));
  // Refusing the second open must leave the first one working.
  const auto again = m_port.Open(m_name, 115200, 0);
  EXPECT_EQ(again.stage, SerialPort::Stage::Open);
  EXPECT_EQ(again.code, static_cast<std::uint32_t>(EBUSY));
  EXPECT_TRUE(m_port.IsOpen());
}

TEST_F(Pty, ReopenKeepsNameAndSettings) {
  ASSERT_TRUE(m_port.Open(m_name, 9600, 3));
  m_port.Close();
  ASSERT_TRUE(m_port.Open(m_name, 9600, 2));
  m_port.Close();
  // Takes no arguments, so it must use the name, rate and parity of the latest Open: 9600 and
  // even, not the mark parity of the first.
  const auto reopened = m_port.Reopen();
  ASSERT_TRUE(reopened) << int(reopened.stage) << " " << reopened.code;
  termios t{};
  ASSERT_EQ(::tcgetattr(m_slave, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
  // The slave held by the test keeps the terminal and its settings alive between opens, so the
  // mark bits of the first open would still show if a later open only added bits.
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), 0u);
  EXPECT_NE(t.c_iflag & INPCK, 0u);
  ASSERT_TRUE(m_port.Write(Bytes{0xFF, 0, 1, 0x42}));
  EXPECT_EQ(DeviceReads(4), (Bytes{0xFF, 0, 1, 0x42}));
}

TEST(SerialPort, LinePauseCountsByteTimeAndFrameGap) {
  struct Case {
    const char* name;
    std::uint32_t baud;
    std::size_t bytes;
    std::uint32_t byteUs;
    std::int64_t pauseUs;
  };
  // The pause is bytes times byte time plus 4000 us: 19 * 91 + 4000 = 5729 and 10 * 1100 + 4000 =
  // 15000. A rate of zero gives a byte time of 0, which leaves the gap alone.
  const Case cases[] = {
      {"frame of 13 at 115200", 115200, 19, 91, 5729},
      {"9600 baud", 9600, 10, 1100, 15000},
      {"nothing written", 115200, 0, 91, 4000},
      {"no rate", 0, 10, 0, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SerialPort::ByteTimeUs(c.baud), c.byteUs);
    EXPECT_EQ(SerialPort::LinePause(c.baud, c.bytes).count(), c.pauseUs);
  }
}

TEST(SerialPort, WaitUntilNeverReturnsEarly) {
  const auto deadline = std::chrono::steady_clock::now() + SerialPort::LinePause(115200, 19);
  SerialPort::WaitUntil(deadline);
  // Only the lower bound is checked, since the scheduler may wake the thread late.
  EXPECT_GE(std::chrono::steady_clock::now(), deadline);
  SerialPort::WaitUntil(deadline - 1s);  // a deadline already past returns at once
}
