/*
 * Adapts calls from the link layer to the console's own types. Sink events are converted and put
 * into the input queue; tool port calls go to the root with the unit number made signed, and the
 * root's answer goes back unchanged.
 */
#include "console/shell/ServerTargets.h"

#include <algorithm>

#include "console/model/Root.h"

CInpEvent InpEventTarget::ToInpEvent(const vexo::InputEvent& e) {
  CInpEvent out;
  out.Kind = e.kind;
  out.IdLift = e.id;
  // The smallest of the real length, the claimed length and the item's capacity, so the copy
  // neither overreads nor overruns. Param then holds the copied count: 10 bytes with a param of 12
  // give at most 10.
  const std::size_t n = std::min({e.body.size(), static_cast<std::size_t>(e.param), CInpEvent::kBodySize});
  out.Param = static_cast<std::uint32_t>(n);
  std::copy_n(e.body.begin(), n, out.Body.begin());
  out.Key = e.key;
  out.Time = e.time;
  out.FaultBits = e.faultBits;
  out.AuxByte = e.fields.AuxByte;
  out.AuxNumber = e.fields.AuxNumber;
  out.Flags = e.fields.Flags;
  out.Status = e.fields.Status;
  out.Class = e.fields.Class;
  out.Text = e.text;
  out.Origin = e.origin;
  return out;
}

void InpEventTarget::Put(const vexo::InputEvent& event) { m_queue.Put(ToInpEvent(event)); }

bool RootToolServer::SubscripMsg(std::uint32_t unit, bool on) {
  return m_root.SubscripMsg(static_cast<std::int32_t>(unit), on);
}

bool RootToolServer::SendMsg(std::uint32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) {
  return m_root.SendMsg(static_cast<std::int32_t>(unit), value, bytes);
}
