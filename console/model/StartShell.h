#pragma once
// What the root's start, reload, stop and save need of the console shell beyond ConsoleShell:
// the connect worker's abort flag, the operator's answers, the reconnect dialog, the main frame's
// work, the journal, the voice and the console settings that start-up reads. The program
// implements it over its windows; the model's tests give a double.
//
// Start runs on the connect worker: Ask and RunReconnect are called from that thread, the shell
// shows the window on the GUI thread and the worker waits for the answer. Everything else is
// called on the GUI thread unless its line says otherwise.
#include <cstdint>
#include <optional>
#include <string>

#include "console/model/Background.h"

class CFaultBits;
class CListDisp;

namespace vexo {

class StartShell {
 public:
  enum class Answer { Yes, No, Cancel };

  virtual ~StartShell() = default;

  // Set by the connection dialog's abort; read between the long steps of a start. Any thread.
  virtual bool Aborted() const = 0;
  // The Yes/No/Cancel question box. Any thread; the caller waits for the answer.
  virtual Answer Ask(const std::wstring& text) = 0;
  // The modal reconnect dialog with the text. Any thread; the caller waits until it ends.
  virtual void RunReconnect(const std::wstring& text) = 0;
  // The information window as ConsoleShell::InfoMsg opens it, with a handle that CloseInfo
  // takes; a window that has closed itself is not an error. Any thread.
  virtual std::uint64_t OpenInfo(const std::wstring& text, bool red, int seconds) = 0;
  virtual void CloseInfo(std::uint64_t handle) = 0;

  // The operator event to the server (flags, class, lift, status, text, fault bits). Any thread.
  virtual void SendEvent(std::uint32_t flags, std::uint32_t cls, std::uint32_t idLift, std::uint32_t status,
                         const std::wstring& text, const CFaultBits& faultBits) = 0;
  // The main frame lets go of the root's lifts, and takes up its work again.
  virtual void Disconnect() = 0;
  virtual void StartWork() = 0;
  // Destroys every record of the in-memory journal under the journal's lock.
  virtual void ClearJournal() = 0;
  // Stops the intercom, or the sound copy when the intercom does not run.
  virtual void StopVoice() = 0;
  // The main frame's keep-alive timer of the remote link.
  virtual void KillKeepAlive() = 0;

  // The connection list that names the connections and holds the console settings (ReLoad,
  // Reconnect); it outlives the root. Any thread.
  virtual const CListDisp& Connections() const = 0;
  // Whether the console was started with a connection on its command line (the switch "w").
  virtual bool StartedWithConnection() const = 0;
  // A program of its own over the root (the report client) finishes a connect once the structure
  // is loaded: a text fails the attempt with it. Connect worker.
  virtual std::optional<std::wstring> StructureLoaded() { return std::nullopt; }
  // Where the groups' background pictures are looked for and what loads them; a console without
  // one loads no pictures.
  virtual PictureEnv Pictures() const { return {}; }
};

}  // namespace vexo
