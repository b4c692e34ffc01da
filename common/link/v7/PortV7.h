#pragma once
// V7 frames over a serial port. On the line a frame is 0xFF, the count n of the bytes behind it
// (high byte first) and the frame scrambled under the serial link key (n = L + 3). Writes are
// paced so that a frame has left the wire before the next one starts; an input thread
// reassembles frames from the byte stream, whatever way the device cuts it, and hands each good
// one to OnFrame. A write of the "re-open" command (kind 4, subkind 3, command 2, flag 1) closes
// the port and opens it again 7 s later on the system thread pool, unless Stop comes first.
//
// Threads: the owner calls Open, Close, Stop and Write (its writes serialised); OnFrame, LogRecv
// and a read failure's ReportError run on the input thread; a re-open runs on a pool thread and
// reports its failure there. OnFrame may call Write and Close, never Open. A derived class calls
// Stop in its own destructor, so that no thread calls its overrides once it is gone.
//
// Bad input: bytes before a 0xFF are skipped; a length outside 16 to 1,024 (nothing shorter
// holds a frame, nothing longer is sent) drops the frame being assembled; a frame that does not
// descramble is dropped; a pause of two seconds (by whole seconds) restarts the assembly.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/link/v7/PackV7.h"
#include "platform/serial/SerialPort.h"
#include "platform/sync/Event.h"
#include "platform/threads/ThreadPool.h"
#include "platform/time/LinkClock.h"

class CPortV7 {
 public:
  static constexpr std::uint32_t kDefaultBaud = 115200;
  // Bytes behind the 0xFF and the length: the shortest and the longest frame taken.
  static constexpr std::size_t kMinLineFrame = kMinScrambledV7;
  static constexpr std::size_t kMaxLineFrame = 1024;
  static constexpr std::chrono::milliseconds kReOpenWait{7000};
  static constexpr std::chrono::milliseconds kIdleWait{32};

  // The clock's steady time paces the line, ends the pause that restarts the assembly and the
  // wait before a re-open.
  explicit CPortV7(vexo::LinkClock& clock = vexo::SystemLinkClock());
  CPortV7(const CPortV7&) = delete;
  CPortV7& operator=(const CPortV7&) = delete;
  virtual ~CPortV7();

  // Opens the device (a path such as /dev/ttyUSB0) with the current baud rate and parity and
  // starts the input thread. Throws ErrorXML ("CPortV7::Open - " and the step's text, with the
  // system's code) and leaves the port closed, a pending re-open cut short.
  void Open(std::string_view name);
  // Cuts a pending re-open short, waits for it to end, then closes: the port stays closed.
  void Stop();
  // Ends the input thread and closes the device; nothing when closed.
  void Close();
  // Sends the frame: its sequence number becomes 0 and its CRC is written. True without sending
  // when the port is closed; false after a failed write (reported). Returns once the frame has
  // had its time on the line.
  bool Write(CPackV7& frame);

  bool IsOpen() const { return m_open.load(); }
  bool IsReOpening() const { return m_reOpening.load() != 0; }
  std::string Name() const;
  // Taken by the next Open.
  void SetBaud(std::uint32_t baud);
  void SetParity(std::uint8_t parity);  // the Windows parity code, 0 to 4
  std::uint32_t ByteTime() const { return m_byteTime.load(); }

 protected:
  virtual void ReportError(const std::wstring& text, std::uint32_t code) = 0;
  // The frame and L + 2, the bytes it holds with its CRC.
  virtual void LogRecv(const CPackV7& frame, int count);
  virtual void LogSent(const CPackV7& frame, int count);
  virtual void OnFrame(const CPackV7& frame) = 0;
  // Returns once the flag is 0: the thread or work item it belongs to has ended.
  virtual void WaitFlag(const std::atomic<std::int32_t>& flag, std::wstring_view name);

 private:
  void OpenPort(std::string_view name, bool inReOpen);
  void ReOpen();
  void CommInpProc();
  void TakeByte(std::uint8_t b, const CLinkKey& key);
  void JoinEndedInput();
  bool OnInputThread() const;
  CLinkKey Key() const;

  vexo::LinkClock* m_clock;
  std::atomic<bool> m_open{false};
  vexo::SerialPort m_port;
  std::atomic<std::uint32_t> m_byteTime;
  std::atomic<const LinkKeyBytes*> m_key{nullptr};

  mutable std::mutex m_stateMutex;  // Open and Close, from the owner and from a re-open
  std::string m_name;
  std::uint8_t m_parity = 0;
  std::uint32_t m_baud = kDefaultBaud;

  vexo::Event m_idle{vexo::Event::Mode::Manual, true};  // reset while a frame is arriving
  vexo::Event m_reOpenEvent{vexo::Event::Mode::Manual, false};
  std::atomic<std::int32_t> m_reOpening{0};
  vexo::WorkHandle m_reOpenWork;

  // The input thread's own state.
  std::array<std::uint8_t, 3 + kMaxLineFrame> m_line{};
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
  CPackV7 m_received;

  std::atomic<std::int32_t> m_inputRunning{0};
  std::atomic<std::thread::id> m_inputId{};
  std::thread m_input;
};
