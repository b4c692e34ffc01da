/*
 * Turns the stored conversation messages into rows, texts and file names, and runs the picked
 * conversation. Messages are read through ReadVoiceHeader, so an entry that does not parse is
 * passed over. The pick methods copy fields of a header into the object; Play and SaveToFile work
 * from those copies, start the owner's player or recorder first, and meet in Started.
 */
#include "console/config/ConversationRows.h"

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"

namespace vexo {

std::optional<VoiceHeader> ReadVoiceHeader(const CDispMsg& message) {
  CDispMsg copy = message;  // the reader moves a cursor
  CDispMsg::VoiceRecord r;
  if (!copy.ParseVoiceRecord(r)) return std::nullopt;
  return VoiceHeader{r.id, r.time, r.n1, r.n2, r.n3};
}

std::vector<VoiceRow> VoiceRows(const VoiceAnswers& answers) {
  std::vector<VoiceRow> rows;
  // The map is ordered by key, so walking it backwards gives the newest key first without a sort.
  for (auto it = answers.rbegin(); it != answers.rend(); ++it)
    if (const auto header = ReadVoiceHeader(it->second)) rows.push_back({it->first, *header});
  return rows;
}

std::wstring VoiceStartText(const OleDate& start) {
  const auto p = start.ToParts();
  if (!start.IsValid() || !p) return {};
  return Format(L"%02d.%02d.%04d %02d:%02d:%02d", p->day, p->month, p->year, p->hour, p->minute, p->second);
}

std::wstring VoiceLengthText(std::uint32_t frames) {
  // Widened to 64 bits first, as a large frame count times 12 would wrap in 32. 1000 frames give
  // 12000 / 100 = 120 seconds, shown as 02:00.
  const std::uint64_t seconds = std::uint64_t{frames} * 12 / 100;
  return Format(L"%02d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
}

// Lift 42 started on 5 March 2024 at 07:08:09 gives G0000042_240305070809.wav; with an invalid
// start the digits are left out and the name is G0000042_.wav.
std::wstring VoiceFileName(std::uint32_t lift, const OleDate& start) {
  std::wstring name = Format(L"G%07d_", lift);
  if (const auto p = start.ToParts(); p && start.IsValid())
    name +=
        Format(L"%02d%02d%02d%02d%02d%02d", p->year % 100, p->month, p->day, p->hour, p->minute, p->second);
  return name + L".wav";
}

// Without a bar find returns npos, and substr then gives the whole text.
std::wstring VoiceSaveFilter(const std::wstring& filter) { return filter.substr(0, filter.find(L'|')); }

bool MarkPlayed(VoiceAnswers& answers, std::uint32_t id) {
  // Compares the id inside each header, not the map key, and stops at the first match from the
  // highest key down.
  for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
    const auto h = ReadVoiceHeader(it->second);
    if (!h || h->id != id) continue;
    CDispMsg marked;
    // A header that no longer fits stays as it was.
    if (marked.MakeVoiceRecord({h->id, h->start, h->lift, h->user | kPlayedMark, h->frames}))
      it->second = marked;
    return true;
  }
  return false;
}

std::optional<VoiceHeader> ConversationPick::Header(std::uint32_t key) const {
  const auto it = m_answers.find(key);
  return it == m_answers.end() ? std::nullopt : ReadVoiceHeader(it->second);
}

bool ConversationPick::Pick(std::uint32_t key) {
  const auto h = Header(key);
  if (!h) return false;
  m_id = h->id;
  m_frames = h->frames;
  if (!Busy()) m_owner.ShowPlayButton();
  return true;
}

bool ConversationPick::PickAndPlay(std::uint32_t key) {
  if (Busy()) return false;
  const auto h = Header(key);
  if (!h) return false;
  m_id = h->id;
  m_frames = h->frames;
  Play();
  return true;
}

bool ConversationPick::PickForMenu(std::uint32_t key) {
  const auto h = Header(key);
  if (!h) return false;
  m_id = h->id;
  m_lift = h->lift;
  m_start = h->start;
  m_frames = h->frames;
  // The members are already replaced here, even though a running player or recorder keeps the menu
  // away.
  if (Busy()) return false;
  m_owner.ShowPlayButton();
  return true;
}

void ConversationPick::Started(std::uint8_t command, int timer) {
  // Comes after the start has succeeded, so a failed one leaves neither a mark nor a request.
  MarkPlayed(m_answers, m_id);
  CDispMsg request;
  if (request.MakeVoiceRecordCmd(m_id, command)) m_owner.Put(request);
  m_owner.ShowRunning(m_frames, timer);
}

void ConversationPick::Play() {
  if (m_id == 0) return;
  try {
    m_owner.StartPlayer();
  } catch (const ErrorXML& e) {
    return m_owner.ReportFailure(FormatWinError(e.Text(), e.Code()));
  }
  Started(kVoiceSendForPlay, IConversationPlayer::kTimerPlay);
}

std::optional<std::wstring> ConversationPick::DefaultFileName() const {
  if (m_id == 0) return std::nullopt;
  // Needs PickForMenu before it: that is the pick that stores lift and start, while the other two
  // store id and frame count.
  return VoiceFileName(m_lift, m_start);
}

void ConversationPick::SaveToFile(const std::wstring& path) {
  if (m_id == 0) return;
  try {
    m_owner.StartRecorder(path);
  } catch (const ErrorXML& e) {
    return m_owner.ReportFailure(FormatWinError(e.Text(), e.Code()));
  }
  Started(kVoiceSendForSave, IConversationPlayer::kTimerSave);
}

}  // namespace vexo
