#pragma once
// What the list of a lift's saved conversations shows and does, without its widgets: the
// conversation headers (dispatcher messages of type 61) of the console's header table, newest key
// first, with their start and length; the mark of a conversation played or saved at this console
// (bit 31 of the header's user code, kept in the table); the file name offered for saving; and
// the current conversation that the operator's picks choose, played or saved through the owner.
// Qt-free; GUI thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "console/config/ConversationPlayer.h"
#include "platform/time/OleDate.h"

namespace vexo {

// The root's table of the server's answers, keyed by record id.
using VoiceAnswers = std::map<std::uint32_t, CDispMsg>;

inline constexpr std::uint32_t kCmdPlayConversation = 32817;
inline constexpr std::uint32_t kCmdSaveConversation = 34030;
inline constexpr std::uint32_t kStrWaveFilter = 34090;
inline constexpr std::uint32_t kPlayedMark = 0x80000000u;
// Requests of message 62.
inline constexpr std::uint8_t kVoiceSendForPlay = 0;
inline constexpr std::uint8_t kVoiceSendForSave = 1;

struct VoiceHeader {
  std::uint32_t id = 0;
  OleDate start = OleDate::Null();
  std::uint32_t lift = 0;
  std::uint32_t user = 0;
  std::uint32_t frames = 0;
  bool PlayedHere() const { return (user & kPlayedMark) != 0; }
};

// The header a message holds; none for a foreign or cut one.
std::optional<VoiceHeader> ReadVoiceHeader(const CDispMsg& message);

struct VoiceRow {
  std::uint32_t key = 0;
  VoiceHeader header;
};
// The readable headers of the table, in descending key order.
std::vector<VoiceRow> VoiceRows(const VoiceAnswers& answers);

// "%d.%m.%Y %H:%M:%S"; empty for a date that is not valid.
std::wstring VoiceStartText(const OleDate& start);
// "%02d:%02d" minutes and seconds, 120 ms a frame, the fraction dropped.
std::wstring VoiceLengthText(std::uint32_t frames);
// "G%07d_" with the lift and "%y%m%d%H%M%S.wav" with the start.
std::wstring VoiceFileName(std::uint32_t lift, const OleDate& start);
// The first description of a "description|pattern|…||" filter, as a Qt file dialog reads it.
std::wstring VoiceSaveFilter(const std::wstring& filter);

// Writes the first readable header with the record id anew, with the mark; false when none.
bool MarkPlayed(VoiceAnswers& answers, std::uint32_t id);

// The conversation the operator picked, and the commands on it.
class ConversationPick {
 public:
  ConversationPick(VoiceAnswers& answers, IConversationPlayer& owner) : m_answers(answers), m_owner(owner) {}

  bool Busy() const { return m_owner.Playing() || m_owner.Saving(); }
  // A left click on the row of that key: its record id and frame count, and the play button
  // offered unless something runs. False when the header cannot be read.
  bool Pick(std::uint32_t key);
  // A double click: nothing while something runs; else picks and plays.
  bool PickAndPlay(std::uint32_t key);
  // A right click: all four members; true when the menu is to be shown (readable, nothing runs),
  // and then the play button is offered.
  bool PickForMenu(std::uint32_t key);

  // Starts the player, marks, asks the server for the frames, shows the progress. Nothing
  // without a pick; a failed start is reported and changes nothing.
  void Play();
  // The file name offered for saving; none without a pick.
  std::optional<std::wstring> DefaultFileName() const;
  // The same with the recorder on the path.
  void SaveToFile(const std::wstring& path);

  std::uint32_t Id() const { return m_id; }
  std::uint32_t Lift() const { return m_lift; }
  const OleDate& Start() const { return m_start; }
  std::uint32_t Frames() const { return m_frames; }

 private:
  std::optional<VoiceHeader> Header(std::uint32_t key) const;
  // After the started player or recorder: the mark, the request, the progress.
  void Started(std::uint8_t command, int timer);

  VoiceAnswers& m_answers;
  IConversationPlayer& m_owner;
  std::uint32_t m_id = 0;
  std::uint32_t m_lift = 0;
  OleDate m_start = OleDate::Null();
  std::uint32_t m_frames = 0;
};

}  // namespace vexo
