/*
 * Turns server callbacks into work for other parts of the console. Packet and Event copy their
 * arguments into an InputEvent and queue it, unless Ignoring tells them to drop the call. ToolData
 * does not ask Ignoring and passes its packet on at once, first to the dialogs and then to the
 * tool port.
 */
#include "common/link/dsp/Receive.h"

#include <algorithm>

using vexo::HRESULT;
using vexo::S_OK;

namespace {

// The server's profile result packet, answered by a thread message instead of a queued event.
constexpr std::uint32_t kKindProfile = 13;

}  // namespace

bool CReceive::Ignoring() const {
  return (m_to.state->ModeWord() & vexo::kModeAdministrator) != 0 || m_to.state->Closing();
}

HRESULT CReceive::Packet(std::uint32_t kind, std::uint32_t id, const vexo::Bytes& bytes) {
  // Kind 0 marks a journal event in the queue, so a packet of that kind must not enter it.
  if (Ignoring() || kind == 0) return S_OK;
  if (kind == kKindProfile) {
    m_to.gui->Post(vexo::kMsgProfileResult, id, 0);
    return S_OK;
  }
  vexo::InputEvent e;
  e.kind = kind;
  e.id = id;
  // A 200-byte body is queued as its first 128 bytes with param 128.
  const std::size_t n = std::min(bytes.size(), vexo::InputEvent::kMaxBody);
  e.param = static_cast<std::uint32_t>(n);
  e.body.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  m_to.queue->Put(e);
  return S_OK;
}

HRESULT CReceive::Event(std::int64_t key, std::uint32_t lift, double time, const vexo::Bytes& faultBytes,
                        const vexo::EventFields& fields, const std::wstring& text, std::uint32_t value) {
  if (Ignoring()) return S_OK;
  vexo::InputEvent e;
  e.key = key;
  e.id = lift;
  e.time = vexo::OleDate(time);
  e.faultBits.Parse(faultBytes.data(), faultBytes.size());
  e.fields = fields;
  e.text = text;
  e.origin = value;
  m_to.queue->Put(e);
  return S_OK;
}

HRESULT CReceive::ToolData(std::uint32_t unit, const vexo::Bytes& bytes) {
  CPackLU packet;
  packet.FromBytes(std::span(bytes.data(), std::min(bytes.size(), CPackLU::kMaxLen)));
  m_to.tools->DispatchPacket(unit, packet);
  m_to.toolPort->ForwardToLU(unit, packet);
  return S_OK;
}
