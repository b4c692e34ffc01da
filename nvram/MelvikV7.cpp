/*
 * Joins a V7 sender and receiver into one link for a single unit. The receiver matches a frame to
 * the sender by its endpoint, reduces it to a packet, queues that and then tells the dialog. A
 * setup call comes before Start, as it sets both ends, the keys and the address to send to.
 */
#include "nvram/MelvikV7.h"

#include "common/link/v7/NetV7.h"
#include "nvram/MelvikReceive.h"
#include "nvram/NvramProcedure.h"

namespace vexo::nvram {

void CMelvikSendV7::Notify() { m_dialog.Post(NvramProcedure::kMsgLinkLost, 0, 0); }

CReceivV7& CMelvikSendV7::Receiver() { return m_receiver; }

void CMelvikReceivV7::OnFrame(const CPackV7& frame, CSendV7&) {
  auto pack = PackFromV7(frame);
  if (!pack) return;
  m_queue.Put(*pack);
  m_dialog.Post(NvramProcedure::kMsgPacket, 0, 0);
}

CSendV7* CMelvikReceivV7::FindSender(const CEndpointV7& endpoint) {
  // Until the constructor of the link has set the sender, frames belong to nobody.
  if (m_sender == nullptr) return nullptr;
  if (endpoint.m_ident == m_sender->Remote().m_ident || (endpoint.m_ident == 0 && endpoint.m_sub == 0))
    return m_sender;
  return nullptr;
}

bool CMelvikReceivV7::Decipher(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key,
                               bool& enciphered) {
  if (!m_cloud) return false;  // directly only the link key, which the base has tried
  return DecipherCarried(bytes, frame, key, enciphered, [](std::wstring_view) {});
}

MelvikV7Link::MelvikV7Link(CLockedQueue<CPackLU>& queue, IMessageSink& dialog)
    : m_receiv(queue, dialog), m_send(m_receiv, dialog) {
  m_receiv.SetSender(&m_send);
}

bool MelvikV7Link::SetEnds(std::int64_t ident) {
  CEndpointV7 unit;
  // Tested before either end is changed, so a refused identifier leaves the earlier setup whole.
  if (!unit.Set(ident)) return false;
  CEndpointV7 own;
  RandomIdent(own);
  m_receiv.SetOwn(own);
  m_send.SetRemote(unit);
  return true;
}

bool MelvikV7Link::SetupDirect(std::int64_t ident, const SockAddrV4& unit, const CLinkKey& linkKey) {
  if (!SetEnds(ident)) return false;
  m_receiv.SetCloud(false);
  // Directly one key serves both ways, unlike the cloud, where receiving starts from the guest key
  // and sending uses the unit's.
  m_receiv.SetDefaultKey(linkKey);
  m_send.SetLinkKey(linkKey);
  m_send.SetEncipher(false);
  m_send.SetDirect(unit);
  return true;
}

bool MelvikV7Link::SetupCloud(std::int64_t ident, const SockAddrV4& relay, const CLinkKey& guestKey,
                              const CLinkKey& unitKey) {
  if (!SetEnds(ident)) return false;
  m_receiv.SetCloud(true);
  m_receiv.SetDefaultKey(guestKey);
  m_send.SetLinkKey(unitKey);
  m_send.SetEncipher(true);
  m_send.SetRelay(relay);
  return true;
}

void MelvikV7Link::Start() {
  m_receiv.Start();
  m_send.Start();
}

void MelvikV7Link::Stop() {
  // The reverse of Start: the sender holds a reference to the receiver, so it ends first.
  m_send.Stop();
  m_receiv.Stop();
}

}  // namespace vexo::nvram
