#pragma once
// What the saved-conversations dialog does around its list, without its widgets: its title, the
// period check, the message that asks the server to end a stream, the play button's stop, the
// timers' progress and the ending rules (no closing while a file is written; a playing stream is
// stopped and the server told). Qt-free; GUI thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/link/disp/DispMsg.h"
#include "console/lifttools/voice/RecordedVoice.h"
#include "platform/time/OleDate.h"

namespace vexo {

inline constexpr std::uint32_t kStrConversationsTitle = 34057;
inline constexpr std::uint32_t kStrPeriodReversed = 34058;

// "Переговоры - " and the lift's display name.
std::wstring ConversationsTitle(const std::wstring& liftName);
// The text refusing the period, or none when its start is before its end.
std::optional<std::wstring> PeriodError(const OleDate& from, const OleDate& to);
// Ends the server's stream of the record: flag 1, 97 zero bytes, mode 0, the record number as
// the first four bytes of the link's identifier.
CDispMsg ConversationStopMessage(std::uint32_t lift, std::uint32_t record);

class SavedConversations {
 public:
  struct Parts {
    std::uint32_t lift = 0;
    PlayWav* play = nullptr;
    SaveWav* save = nullptr;
    std::function<void(const CDispMsg&)> put;  // the dispatcher link
  };
  explicit SavedConversations(Parts parts) : m_parts(std::move(parts)) {}

  bool Playing() const { return m_parts.play->Running(); }
  bool Saving() const { return m_parts.save->Running(); }
  // The play button: stops what runs (true: the play icon goes back); false when nothing ran
  // and the list is to play the selected conversation.
  bool StopRunning(std::uint32_t record);
  // A tick of the playing (1) or saving (2) timer: the progress position while it runs; none once
  // it has ended, and then the timer goes, the progress is 0 and the play button is offered.
  std::optional<std::uint32_t> Tick(int timer) const;
  // The close box and Cancel.
  bool MayClose() const { return !Saving(); }
  // The dialog goes: a playing stream is ended at the server too.
  void End(std::uint32_t record);

 private:
  Parts m_parts;
};

}  // namespace vexo
