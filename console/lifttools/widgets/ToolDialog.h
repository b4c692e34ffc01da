#pragma once
// The base of the modeless tool dialogs that work on a lift unit: its place in the registry and
// its answer queue (ToolDialogCore), the window messages the registry and the main frame post to
// it, numbered timers and the key filter some tools share. The dialog deletes itself when it
// closes; before it goes it lets the console hand the operator back to the unviewed faults.
//
// GUI thread, except Post, which link threads call under the registry's lock: it only queues a
// call that dies with the window.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "console/lifttools/tooldlg/ToolDialogCore.h"
#include "console/shell/ConnectPorts.h"
#include "platform/messages/MessageSink.h"

namespace vexo::tooldlg {

class ToolRegistry;

// What a closing tool dialog tells the console.
class IToolDialogHost {
 public:
  virtual ~IToolDialogHost() = default;
  // The window is gone (in work mode the open unviewed-faults window comes to the front).
  virtual void ToolDialogGone() = 0;
};

class CToolDialog : public QDialog, public IMessageSink, public IDialogTimers {
 public:
  // Without a host nothing is told. The dialog is a window of its own, beside the main window.
  CToolDialog(ToolRegistry& registry, IToolDialogHost* host, QWidget* parent = nullptr);
  ~CToolDialog() override;

  ToolDialogCore& Core() { return m_core; }
  // Closes and so deletes the dialog (the Cancel button, Escape, the close box).
  void OnCancel() { close(); }

  // IMessageSink: any thread.
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
  // IDialogTimers
  void SetTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;

 protected:
  // Handlers of the tool's messages; the base does nothing with them.
  virtual void OnUnitAnswers() {}
  virtual void OnSlotPause(bool /*paused*/, std::intptr_t /*slot*/) {}
  virtual void OnTimer(int /*id*/) {}
  // From here on no key reaches the dialog's controls, Enter and Escape included.
  void FilterAllKeys();
  // The window is registered once it exists. A subclass detaches it first in its destructor, so
  // that no link thread posts to an object being taken apart.
  void Attach() { m_core.SetWindow(this); }
  // From a worker: the line into the log, the text as a box with the error icon (or into the
  // sink a test gives), each on the window's thread after what is running there now, and not at
  // all once the window is gone. The sinks are the dialog's own members.
  using TextSink = std::function<void(const std::wstring&)>;
  void PostLog(const TextSink& log, const std::wstring& line);
  void PostBox(const TextSink& box, const std::wstring& text);
  void Detach() { m_core.SetWindow(nullptr); }

  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnMessage(std::uint32_t message, std::intptr_t lParam);

  IToolDialogHost* m_host;
  ToolDialogCore m_core;
  std::map<int, int> m_timers;  // our number → Qt's
  bool m_filterKeys = false;
};

}  // namespace vexo::tooldlg
