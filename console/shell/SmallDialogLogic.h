#pragma once
// The countdowns and decisions of the console's small dialogs, without their windows: the
// microphone loop test, the countdown before shutting all lifts down, the voice-call reason's
// closing question and the user structure dialog's caption. GUI thread.
#include <functional>
#include <optional>
#include <string>

#include "console/shell/ConnectPorts.h"

namespace vexo {

// The operator speaks for five seconds, then hears himself back until the test has nothing left.
// Timer 0 counts the seconds, timer 1 steps the playback.
class VoiceLoopLogic {
 public:
  struct Path {
    bool hard = false;  // through the hardware sound converter on a COM port
    int address = 0;    // the converter's address byte and sub-argument
    int sub = 0;
    std::wstring port;
  };
  struct Texts {
    std::wstring speak = L"Говорите (%d)";
    std::wstring listen = L"Слушайте (%d)";
  };
  VoiceLoopLogic(IConnectAudio& audio, IDialogTimers& timers, Path path, Texts texts);

  // Starts the test and the seconds; the button's first text.
  std::wstring Start();
  // The button's new text, if any.
  std::optional<std::wstring> OnSecond();
  // True when the test has ended and the dialog closes as with OK.
  bool OnStep();

 private:
  ISoundTest& Test() const;
  IConnectAudio& m_audio;
  IDialogTimers& m_timers;
  Path m_path;
  Texts m_texts;
  int m_countdown = 0;
};

// The seconds left before an action, stepped by a one-second timer.
class WaitCountdown {
 public:
  explicit WaitCountdown(int seconds) : m_left(seconds < 0 ? 0 : seconds) {}
  int Left() const { return m_left; }
  // One second passed; true when none is left.
  bool Tick() {
    if (m_left > 0) --m_left;
    return m_left == 0;
  }

 private:
  int m_left;
};

// The voice-call reason dialog closed other than by OK: 1 keeps the reason, 2 drops it, 0 keeps
// the dialog open. An empty text ends with 2 without asking; otherwise `ask` puts the question
// whether to keep it and answers 1 Yes, 2 No, 0 Cancel.
int ReasonOnClose(const std::wstring& text, const std::function<int()>& ask);

// The tree of the user structure dialog: the objects a user (with a group: of that group) may or
// may not reach. The users' folder implements it; the dialog only hosts it.
class IUserStructTree {
 public:
  virtual ~IUserStructTree() = default;
  // Fills the tree for the user and the group (empty: none).
  virtual void Init(const std::wstring& user, const std::wstring& group) = 0;
};

// "Доступны для <user>" with a group, else "Недоступны для <user>".
std::wstring UserStructCaption(const std::wstring& available, const std::wstring& unavailable,
                               const std::wstring& user, bool hasGroup);

}  // namespace vexo
