/*
 * Decides what stopping, progress and ending mean for the playing and saving streams, and leaves
 * the widgets to its caller. Playing and saving are handled apart: only stopping a playing stream
 * also puts a message on the dispatcher link.
 */
#include "console/lifttools/widgets/SavedConversations.h"

#include <array>

#include "common/link/errors/ErrorXML.h"
#include "console/config/ConversationPlayer.h"

namespace vexo {

std::wstring ConversationsTitle(const std::wstring& liftName) {
  // The table's text ends in a space the string tables do not keep.
  std::wstring title = StrFromRes(kStrConversationsTitle);
  if (!title.empty() && title.back() != L' ') title += L' ';
  return title + liftName;
}

std::optional<std::wstring> PeriodError(const OleDate& from, const OleDate& to) {
  // Equal times are refused as well as reversed ones.
  if (from.Value() < to.Value()) return std::nullopt;
  return StrFromRes(kStrPeriodReversed);
}

CDispMsg ConversationStopMessage(std::uint32_t lift, std::uint32_t record) {
  CDispMsg::Ident16 link{};
  // Lowest byte first: record 0x01020304 gives 04 03 02 01, and the other bytes stay zero.
  for (int i = 0; i < 4; ++i) link[i] = std::uint8_t(record >> (8 * i));
  const std::array<std::uint8_t, CDispMsg::kVoiceBytes> silence{};
  CDispMsg m;
  m.MakeVoice(lift, 1, silence, 0, link);
  return m;
}

bool SavedConversations::StopRunning(std::uint32_t record) {
  if (Playing()) {
    m_parts.put(ConversationStopMessage(m_parts.lift, record));
    m_parts.play->Stop();
    return true;
  }
  if (Saving()) {
    m_parts.save->Stop();
    return true;
  }
  return false;
}

std::optional<std::uint32_t> SavedConversations::Tick(int timer) const {
  // Each timer answers only for its own stream; any other number gives none.
  if (timer == IConversationPlayer::kTimerPlay && Playing()) return m_parts.play->Blocks();
  if (timer == IConversationPlayer::kTimerSave && Saving()) return m_parts.save->Packets();
  return std::nullopt;
}

void SavedConversations::End(std::uint32_t record) {
  if (Playing()) {
    m_parts.put(ConversationStopMessage(m_parts.lift, record));
    m_parts.play->Stop();
  }
  if (Saving()) m_parts.save->Stop();
  // A stream that ended by itself leaves its thread to be joined.
  m_parts.play->Stop();
  // Both are stopped without a check, so Stop must accept a second call after the ones above.
  m_parts.save->Stop();
}

}  // namespace vexo
