/*
 * Runs a save as a small state machine, driven by the unit's answers and by Tick. Start checks the
 * image, asks the user and takes the list of changed blocks. SendTry sends the block at m_next,
 * and a matching answer moves on through Next until Finish sends command 2 and marks the image
 * saved. When the tries for a block run out the state becomes kFailed, and the read copy stays as
 * it was.
 */
#include "tools/configurator/ParamSave.h"

std::optional<std::uint32_t> CheckSave(const CParamImage& image, const SaveFlags& flags, ISaveUi& ui) {
  if (flags.defaultKey && !flags.newKey) return kStrNoNewKey;
  // An erased zone byte (0xFF) is refused here as well.
  if (image.m_timeService && image.Byte(1053) > 49) return kStrNoTimeZone;
  if (image.Byte(1051) != 0) {
    const int records = image.IsNewLayoutUnit() ? 8 : 4;
    int used = 0;
    // A record counts as used when its first byte is 0, 1 or 2, so an erased one does not. With
    // eight records the last is looked up at 1760.
    for (int i = 0; i < records; ++i) used += image.Byte(1536 + 32 * static_cast<std::size_t>(i)) <= 2;
    if (used == 0) return kStrNoDirections;
    ui.Inform(kStrStaticOnly);
  }
  return std::nullopt;
}

bool CParamSave::Start(const SaveFlags& flags, ISaveUi& ui, int sends, std::chrono::milliseconds interval) {
  if (const auto refusal = CheckSave(m_image, flags, ui)) {
    ui.Warn(*refusal);
    return false;
  }
  if (!ui.Ask(kStrSaveQuestion)) return false;
  m_writes = m_image.SaveWrites();
  m_next = 0;
  m_sends = sends;
  m_interval = interval;
  m_state = State::kWriting;
  // With no changed blocks there is no answer to wait for, so command 2 goes at once.
  if (m_writes.empty())
    Finish();
  else
    SendCurrent();
  return true;
}

void CParamSave::SendCurrent() {
  m_sent = 0;
  SendTry();
}

void CParamSave::SendTry() {
  ++m_sent;
  // Each try gets the full interval, whether the timer or a wrong read-back caused it.
  m_waited = std::chrono::milliseconds(0);
  const BlockRequest& w = m_writes[m_next];
  m_send(1, w.data);
  if (m_readBack) m_send(1, CParamImage::Read(w.address, w.count).data);
}

void CParamSave::Finish() {
  m_send(2, {});
  m_image.MarkSaved();
  m_state = State::kDone;
}

void CParamSave::Next() {
  if (++m_next < m_writes.size())
    SendCurrent();
  else
    Finish();
}

// The answer names the block in flight (an older try's late answer names another).
bool CParamSave::Current(std::span<const std::uint8_t> data) const {
  if (m_state != State::kWriting || data.size() < 4) return false;
  const BlockRequest& w = m_writes[m_next];
  return static_cast<std::uint16_t>(data[0] | (data[1] << 8)) == w.address && data[2] == w.count;
}

void CParamSave::OnWriteAnswer(std::span<const std::uint8_t> data) {
  if (data.size() >= 4 && data[3] == 1 && Current(data)) Next();
}

void CParamSave::OnReadAnswer(std::span<const std::uint8_t> data) {
  if (!m_readBack || data.size() < 4 || data[3] != 0 || !Current(data)) return;
  const BlockRequest& w = m_writes[m_next];
  // An answer too short for the block counts as different bytes.
  bool same = data.size() >= 4u + w.count;
  for (std::size_t i = 0; same && i < w.count; ++i) same = data[4 + i] == m_image.Byte(w.address + i);
  if (same) return Next();
  // Different bytes use up a try and resend at once, without waiting for Tick.
  if (m_sent >= m_sends) {
    m_state = State::kFailed;
    return;
  }
  SendTry();
}

// With 5 sends and an interval of 2000 ms, a silent unit fails the save about 10 seconds after the
// block's first try.
void CParamSave::Tick(std::chrono::milliseconds elapsed) {
  if (m_state != State::kWriting) return;
  m_waited += elapsed;
  if (m_waited < m_interval) return;
  if (m_sent >= m_sends) {
    m_state = State::kFailed;
    return;
  }
  SendTry();
}
