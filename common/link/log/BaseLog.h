#pragma once
// Base of the numbered text logs. Any thread queues lines (Put, PutAnsi) and never waits for the
// disk: one writer, a long-running item on the thread pool, takes them from the queue and writes
// them to the current file in UTF-8, one line each, flushed at once. A file rolls over to the next
// number when it has reached the size limit, and only the newest hundred numbers are kept.
//
// Start and Stop belong to the owner's thread. Stop waits for the writer before it closes the
// file, so nothing touches the stream afterwards. A derived log stops itself in its destructor,
// since the writer calls its file operations.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/link/log/StringQueue.h"
#include "platform/threads/ThreadPool.h"

class CBaseLog {
 public:
  static constexpr std::uint64_t kRollOverBytes = 1'000'000;
  // After a roll-over to N + 1 the files numbered up to N - kFilesKept are deleted.
  static constexpr int kFilesKept = 100;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit CBaseLog(std::uint64_t rollOverBytes = kRollOverBytes);
  CBaseLog(const CBaseLog&) = delete;
  CBaseLog& operator=(const CBaseLog&) = delete;
  virtual ~CBaseLog();

  // Opens the newest file (FindLast) for appending and queues the writer. True at once when the
  // log already runs; false when the file cannot be opened (lines stay queued meanwhile).
  bool Start();
  // Gives the writer a moment to drain, ends it, waits for it and closes the file. Lines still
  // waiting stay queued for the next Start; the one the writer took on its last wake-up is lost.
  // A log told to DrainAtStop writes them all first.
  void Stop();

  // Queues the text behind the local time stamp "%d.%m.%Y %H:%M.%S ". Always true.
  bool Put(std::wstring_view text);
  // Queues a UTF-8 text, converted in pieces of at most 1024 bytes each on its own.
  bool PutAnsi(std::string_view text8);
  // The prefix followed by " %02X" for each byte.
  static std::wstring PutHex(std::wstring_view prefix, std::span<const std::uint8_t> bytes);

  // Waits until the queue is empty and the writer idle; false when the time ran out first or the
  // writer does not run.
  bool WaitDrained(std::chrono::milliseconds timeout);
  // The writer's handle: done once the writer has ended (or never started).
  vexo::WorkHandle Writer() const { return m_writer; }
  // Replaces the wall clock of the time stamps; set it before the first line.
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  static constexpr const char* kStampPattern = "%d.%m.%Y %H:%M.%S ";
  // "%d.%m.%Y %H:%M.%S " (or another strftime pattern) of the log's clock now, in local time.
  std::wstring Stamp(const char* pattern = kStampPattern) const;

 protected:
  // Opens (appending) the file with this number and reports whether the stream is open.
  virtual bool Open(int number) = 0;
  // Deletes every file of this log whose number is at most the given one.
  virtual void DeleteOld(int number) = 0;
  // The highest number among this log's files; 1 when there is none.
  virtual int FindLast() = 0;

  // From now on Stop lets the writer write every line still waiting before the file closes, for a
  // log whose last lines before an end must not be lost. Set it before Start.
  void DrainAtStop() { m_drainAtStop = true; }

  std::ofstream& Stream() { return m_stream; }
  // Queues a line as it stands, without a time stamp.
  void PutLine(std::wstring line) { m_queue.Push(std::move(line)); }
  // The default stamp of the log's clock now. The C library converts local time under a
  // process-wide lock, so each thread formats it once per second of the clock and log; a zone
  // change made with tzset shows from the next second on. Valid until this thread's next stamp.
  const std::wstring& CachedStamp() const;

 private:
  bool OpenAtEnd(int number);
  void WriterLoop();
  // False when a roll-over found no file to go on with.
  bool WriteLine(const std::wstring& line);

  const std::uint64_t m_rollOverBytes;
  // Tells this log's stamps apart from those of a log that lived at the same address before.
  const std::uint64_t m_stampOwner;
  Clock m_clock;
  std::ofstream m_stream;
  std::uint64_t m_size = 0;  // of the open file, kept by the writer
  std::string m_bytes;       // the writer's room for a line's UTF-8 form
  CStringQueue m_queue;
  std::atomic<bool> m_running{false};
  bool m_drainAtStop = false;
  // Lets WaitDrained see a line that the writer has taken but not yet written.
  std::mutex m_idleMutex;
  // A connect worker restarting the links and the closing window may start or stop the log at
  // once: one of them at a time opens or closes the stream and waits for the writer.
  std::recursive_mutex m_lifeMutex;
  std::condition_variable m_idleCv;
  bool m_busy = false;
  vexo::WorkHandle m_writer;
};

namespace vexo {

// A line's UTF-8 form in the pieces the log writes: 1024 UTF-16 code units each (a surrogate pair
// is kept whole), each converted by itself. A piece whose UTF-8 form needs more than 2049 bytes is
// split further rather than lost.
std::vector<std::string> EncodeLogPieces(std::wstring_view line);

}  // namespace vexo
