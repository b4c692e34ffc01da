#pragma once
// What the list of a lift's saved conversations reaches of its owner, the player dialog: its play
// button, its progress bar and timers, the console's player and recorder, the dispatcher link and
// the operator's error box. Qt-free; GUI thread only.
#include <cstdint>
#include <string>

class CDispMsg;

namespace vexo {

class IConversationPlayer {
 public:
  // The dialog's timers: 1 watches playing, 2 saving; both tick every 500 ms.
  static constexpr int kTimerPlay = 1;
  static constexpr int kTimerSave = 2;
  static constexpr int kTimerMs = 500;

  virtual ~IConversationPlayer() = default;
  // The console's player runs; the console's recorder has its file open.
  virtual bool Playing() const = 0;
  virtual bool Saving() const = 0;
  // Enables the play button with its play icon.
  virtual void ShowPlayButton() = 0;
  // Starts the player, or the recorder on a WAVE file; ErrorXML when it cannot start.
  virtual void StartPlayer() = 0;
  virtual void StartRecorder(const std::wstring& path) = 0;
  // Queues a message on the dispatcher link.
  virtual void Put(const CDispMsg& message) = 0;
  // The play button enabled with its stop icon, the progress bar's range 0 .. frames, and the
  // timer started.
  virtual void ShowRunning(std::uint32_t frames, int timer) = 0;
  // A start that failed: the text with its code and the system's text, for the main log and the
  // operator.
  virtual void ReportFailure(const std::wstring& text) = 0;
};

}  // namespace vexo
