#pragma once
// A serial port: opened by the device's name (a setting holding a path such as /dev/ttyUSB0),
// raw 8-bit bytes with one stop bit, a baud rate and a parity given by the Windows parity codes.
// One thread may read while another writes; Close may come from any thread and wakes both, so a
// link's input thread blocked in Read ends at once. Failures come back as results carrying the
// system's error code; nothing throws.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// The parity codes as the settings and the units' tools store them.
enum class SerialParity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };

class SerialPort {
 public:
  enum class Stage { None, Open, ReadSettings, WriteSettings };
  // Which step of Open failed, with the system's error code; true when none did.
  struct OpenResult {
    Stage stage = Stage::None;
    std::uint32_t code = 0;
    explicit operator bool() const { return stage == Stage::None; }
  };
  enum class ReadStatus { Data, Timeout, Closed, Failed };
  struct ReadResult {
    ReadStatus status = ReadStatus::Timeout;
    std::size_t count = 0;   // with Data; 0 when the port had nothing after all
    std::uint32_t code = 0;  // with Failed
  };

  static constexpr std::uint32_t kDefaultBaud = 115200;

  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  // Opens the device for reading and writing, not shared with other programs, and sets it up;
  // both directions are purged. An open port is refused (Stage::Open, EBUSY); a rate the system
  // does not know or a parity code above 4 fails at Stage::WriteSettings. The name and the
  // settings are kept for Reopen even when opening fails.
  OpenResult Open(std::string_view name, std::uint32_t baud, std::uint8_t parity);
  // Opens again with the name and settings of the last Open.
  OpenResult Reopen();
  // Any thread; nothing when closed. Wakes a blocked Read or Write and waits for it to leave,
  // then drops DTR, purges both directions and closes the device.
  void Close();
  bool IsOpen() const;

  // Waits up to `timeout` for input and takes what the port holds, at most the buffer's size.
  // Closed when the port is closed or is closed meanwhile; Failed when the device fails (a
  // pulled adapter).
  ReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);
  // Hands every byte to the device, allowing 2 ms per byte; false with the system's last error
  // set when the port is closed, fails, is closed meanwhile or the time runs out.
  bool Write(std::span<const std::uint8_t> bytes);

  const std::string& Name() const { return m_name; }
  std::uint32_t Baud() const { return m_baud; }
  std::uint8_t Parity() const { return m_parity; }

  // One byte's time on the line in microseconds, as the links reckon it: 10,560,000 / baud.
  static std::uint32_t ByteTimeUs(std::uint32_t baud);
  // How long a write of `bytes` keeps the line busy, with the 4 ms the units need between frames.
  static std::chrono::microseconds LinePause(std::uint32_t baud, std::size_t bytes);
  // Returns once the monotonic clock has reached the deadline: sleeps most of the way and spins
  // the last stretch, finer than the system timer.
  static void WaitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  class Use;

  std::string m_name;
  std::uint32_t m_baud = kDefaultBaud;
  std::uint8_t m_parity = 0;

  mutable std::mutex m_mutex;
  std::condition_variable m_idle;
  int m_fd = -1;
  int m_wakeRead = -1;  // readable once Close has begun: ends every wait on the port
  int m_wakeWrite = -1;
  int m_users = 0;  // Read and Write calls inside the port
  bool m_closing = false;
};

// The serial devices present, as device paths ("/dev/ttyS0", "/dev/ttyUSB0"), sorted by name:
// every tty of the system's class folder that has a device behind it, less the legacy UART
// slots that the kernel lists without hardware (type 0). An unreadable folder gives none.
std::vector<std::string> ListSerialPorts(const std::filesystem::path& ttyClass = "/sys/class/tty");

}  // namespace vexo
