#pragma once
// What the connection dialog and the reconnect dialog need of the rest of the console: the
// root's start and stop, the sound devices and the intercom self-tests, the connection
// parameters dialog, the dialog's timers, the application's hand-over when a dialog ends, and the
// notice to a running console for the same identity. The program gives the real ones; tests give
// doubles. Unless a line says otherwise every call comes on the GUI thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CPult;

namespace vexo {

class IMessageSink;

// What the root's start is called with.
struct RootStartArgs {
  bool autoLoad = false;
  bool remote = false;
  int index = 0;  // the address tried: 0 AddrServ, 1 AlterAddr1, 2 AlterAddr2
  std::wstring user;
  std::wstring password;
  std::wstring connection;
  std::wstring profile;
};

// The working root's start and stop as the connect uses them.
class IConnectRoot {
 public:
  virtual ~IConnectRoot() = default;
  // Called on the connect worker's thread; true when the console is connected and the root usable.
  virtual bool Start(const RootStartArgs& args) = 0;
  // Called on the GUI thread, also while Start runs on the worker (the abort): Start then returns.
  virtual void Stop() = 0;
};

// An intercom self-test: records what the operator says and plays it back.
class ISoundTest {
 public:
  virtual ~ISoundTest() = default;
  // The levels (0 to 15) and the COM port of the hardware converter; the sound card's test ignores
  // them.
  virtual void Start(int volIn, int volOut, const std::wstring& port) = 0;
  // From recording to playing back what was recorded.
  virtual void SwitchToPlayback() = 0;
  // One 80-byte block of sound to play back.
  virtual void Feed(std::span<const std::uint8_t> block) = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
};

// The sound card's devices, the two self-tests and the looped ring of the reconnect dialog.
class IConnectAudio {
 public:
  virtual ~IConnectAudio() = default;
  virtual std::vector<std::wstring> WaveInNames() const = 0;
  virtual std::vector<std::wstring> WaveOutNames() const = 0;
  virtual ISoundTest& SoftTest() = 0;
  virtual ISoundTest& HardTest() = 0;
  // Plays one of the program's wave resources in a loop without waiting.
  virtual void PlayLoop(int resource) = 0;
  virtual void StopSound() = 0;
};

// The connection parameters dialog on one entry; true on OK, which has written the entry's
// settings.
class IParamConnect {
 public:
  virtual ~IParamConnect() = default;
  virtual bool Run(CPult& entry, bool isNew) = 0;
};

// A dialog's timers by number. The dialog's OnTimer is called when one is due.
class IDialogTimers {
 public:
  virtual ~IDialogTimers() = default;
  virtual void SetTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;
};

// What the application does when the connection dialog opens and ends.
class IConnectHost {
 public:
  virtual ~IConnectHost() = default;
  // The dialog the remote link posts its refusal (32783) to; null when the dialog ends.
  virtual void SetOpenDialog(IMessageSink* dialog) = 0;
  // The main frame becomes the application's main window again.
  virtual void RestoreMainWindow() = 0;
  // Starts one of the main frame's timers.
  virtual void StartFrameTimer(int id, int milliseconds) = 0;
};

// Tells every running console of this user that a second start for the identity was refused.
class IOpeningBroadcast {
 public:
  virtual ~IOpeningBroadcast() = default;
  // False when the notice could not be sent at all.
  virtual bool Broadcast(std::uint32_t identity) = 0;
};

// What the reconnect dialog does to the console.
class IReconnectHost {
 public:
  virtual ~IReconnectHost() = default;
  // Stops the root, releases its structure document and sets its closing flag.
  virtual void StopRoot() = 0;
  // Starts a new instance with the rebuilt command line.
  virtual void Restart() = 0;
  // Posts the quit message to the GUI thread.
  virtual void Quit() = 0;
  // The quiet flag (the q switch): later reconnect dialogs and the restarted console stay silent.
  virtual bool Quiet() const = 0;
  virtual void SetQuiet() = 0;
};

}  // namespace vexo
