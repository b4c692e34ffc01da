#pragma once
// The dialog shown when the link to the server is lost, without its window: it rings (unless the
// console is quiet), counts down the console setting "Reconnect" in seconds on the button and
// then restarts the console; the operator may restart at once, silence the ring or end the
// console. GUI thread only.
#include <string>

#include "console/shell/ConnectPorts.h"

class LogFile;

namespace vexo {

inline constexpr int kIdReconnectText = 1130;
inline constexpr int kIdReconnect = 1113;
inline constexpr int kIdQuietRing = 1119;
inline constexpr int kReconnectRing = 132;  // the program's wave resource
inline constexpr int kTimerCountdown = 1;

class ReconnectView {
 public:
  virtual ~ReconnectView() = default;
  virtual void SetButtonText(const std::wstring& text) = 0;
  // Closes the dialog.
  virtual void End() = 0;
};

class ReconnectSession {
 public:
  // None owned; all outlive the session.
  ReconnectSession(int countdown, IReconnectHost& host, IConnectAudio& audio, IDialogTimers& timers,
                   LogFile& log, ReconnectView& view);

  // The button's caption as the dialog was built.
  void OnInitDialog(const std::wstring& buttonCaption);
  void OnTimer(int id);
  void OnReconnect();
  void OnQuietRing();
  void OnCancel();

  int Countdown() const { return m_countdown; }

 private:
  int m_countdown;
  IReconnectHost& m_host;
  IConnectAudio& m_audio;
  IDialogTimers& m_timers;
  LogFile& m_log;
  ReconnectView& m_view;
  std::wstring m_caption;
  bool m_done = false;  // restarted or quit: the console is going
};

}  // namespace vexo
