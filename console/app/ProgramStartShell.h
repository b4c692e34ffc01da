#pragma once
// The program's side of the root's start, reload and stop. The connect worker asks questions and
// runs the reconnect dialog through it: the window is shown on the GUI thread and the worker
// waits for it, unless the connect is aborted, which ends the wait at once. A call made on the GUI
// thread shows the window directly. Built and destroyed on the GUI thread.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "console/model/Background.h"
#include "console/model/StartShell.h"

class CJourRecord;
class CZarvoApp;
class InfoMsg;
class QWidget;

namespace vexo {
class ShellClock;
}

// What the start shell shows and does; every call comes on the GUI thread.
class StartShellWindows {
 public:
  virtual ~StartShellWindows() = default;
  virtual vexo::StartShell::Answer Ask(const std::wstring& text) = 0;
  // The modal reconnect dialog.
  virtual void RunReconnect(const std::wstring& text) = 0;
  // The window the information boxes belong to; may be null.
  virtual QWidget* InfoParent() = 0;
  virtual void Disconnect() = 0;
  virtual void StartWork() = 0;
  virtual void KillKeepAlive() = 0;
};

class ProgramStartShell final : public QObject, public vexo::StartShell {
  Q_OBJECT

 public:
  // None owned; all outlive the shell.
  struct Parts {
    std::atomic<bool>* abort = nullptr;  // the connection dialog's
    CZarvoApp* app = nullptr;            // the journal
    const CListDisp* connections = nullptr;
    StartShellWindows* windows = nullptr;
    vexo::ShellClock* clock = nullptr;
    // The root's event operation; any thread.
    std::function<bool(const CJourRecord&)> event;
    // The switch w (or a restart's hand-over): the console was told to connect by itself.
    std::function<bool()> startedWithConnection;
    // Where the groups' background pictures are found and how they are read; any thread.
    vexo::PictureEnv pictures;
    // Stops the serial voice device's link.
    std::function<void()> stopVoice;
  };

  explicit ProgramStartShell(Parts parts);
  ~ProgramStartShell() override;

  bool Aborted() const override;
  Answer Ask(const std::wstring& text) override;
  void RunReconnect(const std::wstring& text) override;
  std::uint64_t OpenInfo(const std::wstring& text, bool red, int seconds) override;
  void CloseInfo(std::uint64_t handle) override;
  void SendEvent(std::uint32_t flags, std::uint32_t cls, std::uint32_t idLift, std::uint32_t status,
                 const std::wstring& text, const CFaultBits& faultBits) override;
  void Disconnect() override;
  void StartWork() override;
  void ClearJournal() override;
  void StopVoice() override {
    if (m_parts.stopVoice) m_parts.stopVoice();
  }
  void KillKeepAlive() override;
  const CListDisp& Connections() const override { return *m_parts.connections; }
  bool StartedWithConnection() const override;
  vexo::PictureEnv Pictures() const override { return m_parts.pictures; }

  // The information boxes still open, for the tests. GUI thread.
  std::size_t OpenInfoCount() const;

 private:
  bool OnGuiThread() const;
  // Runs the work on the GUI thread and waits for it; false when the abort came first, the work
  // then never runs.
  bool RunOnGui(std::function<void()> work);
  void Post(std::function<void()> work);
  void ShowInfo(std::uint64_t handle, const std::wstring& text, bool red, int seconds);
  void HideInfo(std::uint64_t handle);

  Parts m_parts;
  std::atomic<std::uint64_t> m_nextInfo{1};
  std::map<std::uint64_t, QPointer<InfoMsg>> m_infos;  // GUI thread
  std::set<std::uint64_t> m_closedEarly;               // closed before their box was shown
};
