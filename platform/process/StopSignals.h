#pragma once
// Ctrl+C and a stop request (SIGINT, SIGTERM) as a count that the program takes at its own
// pace, on any thread: inside the signal only one byte is written to a private pipe, which is
// safe there. One StopSignals per process at a time; it catches both from its construction on,
// even when the process started with them ignored (a background job of a shell without job
// control), and gives the previous handling back when it goes.
#include <memory>

namespace vexo {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // False when the pipe could not be made: then nothing is caught.
  bool Catching() const { return m_read >= 0; }
  // How many signals came since the last look; never blocks.
  int Take();
  // Readable while a signal waits to be taken (for poll or a socket notifier); -1 when not catching.
  int ReadableHandle() const { return m_read; }

 private:
  int m_read = -1;
};

// Ctrl+C ignored by this process while the object lives, as a shell ignores it for a background
// job: a program started meanwhile starts with it ignored. Around a StopSignals, never inside one.
class InterruptIgnored {
 public:
  InterruptIgnored();
  ~InterruptIgnored();
  InterruptIgnored(const InterruptIgnored&) = delete;
  InterruptIgnored& operator=(const InterruptIgnored&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> m_old;  // the handling it replaced
};

// Ctrl+C (SIGINT) for another process; false when it could not be sent.
bool SendInterrupt(int pid);

}  // namespace vexo
