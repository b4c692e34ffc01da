#pragma once
// The cloud and direct roads' link: Melvik's own V7 sender and receiver for one unit. The
// receiver takes only the unit's packet frames (kind 4, subkind 1 with a count byte that matches
// the frame) into the received-packet queue and announces them by 0x806F; frames belong to the
// tool when they come from the unit's identifier or from identifier 0 with sub-number 0. When the
// sender keeps failing (the unit stopped answering) the dialog gets 0x8072. The links' own reports
// are dropped. Directly the frames are scrambled under the unit's link key and go to its address;
// through the cloud they are block-enciphered, carrying the unit's key by which the cloud's relay
// hands them on, and go to the relay, while the cloud's own scrambled frames come under the guest
// key. Set up and started on the GUI thread; the sender's Put from any thread.
#include <cstdint>

#include "common/link/crypto/LinkKey.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "common/link/v7/ReceivV7.h"
#include "common/link/v7/SendV7.h"
#include "platform/messages/MessageSink.h"
#include "platform/net/SockAddr.h"

namespace vexo::nvram {

class CMelvikReceivV7;

class CMelvikSendV7 final : public CSendV7 {
 public:
  CMelvikSendV7(CMelvikReceivV7& receiver, IMessageSink& dialog) : m_receiver(receiver), m_dialog(dialog) {}
  ~CMelvikSendV7() override { Stop(); }
  void Notify() override;
  void Log(std::wstring_view) override {}
  void ReportError(std::wstring_view, std::uint32_t) override {}
  void LogHex(std::wstring_view, std::span<const std::uint8_t>, int) override {}
  CReceivV7& Receiver() override;

 private:
  CMelvikReceivV7& m_receiver;
  IMessageSink& m_dialog;
};

class CMelvikReceivV7 final : public CReceivV7 {
 public:
  CMelvikReceivV7(CLockedQueue<CPackLU>& queue, IMessageSink& dialog) : m_queue(queue), m_dialog(dialog) {}
  ~CMelvikReceivV7() override { Stop(); }
  void SetSender(CMelvikSendV7* sender) { m_sender = sender; }
  void Log(std::wstring_view, int) override {}
  void ReportError(std::wstring_view, std::uint32_t) override {}
  void LogHex(std::wstring_view, std::span<const std::uint8_t>, int) override {}
  void OnFrame(const CPackV7& frame, CSendV7& sender) override;
  CSendV7* FindSender(const CEndpointV7& endpoint) override;
  bool Decipher(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key,
                bool& enciphered) override;
  void SetCloud(bool cloud) { m_cloud = cloud; }

 private:
  CLockedQueue<CPackLU>& m_queue;
  IMessageSink& m_dialog;
  CMelvikSendV7* m_sender = nullptr;
  bool m_cloud = false;
};

class MelvikV7Link {
 public:
  MelvikV7Link(CLockedQueue<CPackLU>& queue, IMessageSink& dialog);
  ~MelvikV7Link() { Stop(); }
  // Both draw the tool's own identifier; false, nothing set, for an identifier the link refuses.
  bool SetupDirect(std::int64_t ident, const SockAddrV4& unit, const CLinkKey& linkKey);
  bool SetupCloud(std::int64_t ident, const SockAddrV4& relay, const CLinkKey& guestKey,
                  const CLinkKey& unitKey);
  // Receiver first; throws ErrorXML when the socket or a thread cannot start.
  void Start();
  // Sender first.
  void Stop();
  CMelvikSendV7& Sender() { return m_send; }
  CMelvikReceivV7& Receiver() { return m_receiv; }

 private:
  bool SetEnds(std::int64_t ident);

  CMelvikReceivV7 m_receiv;
  CMelvikSendV7 m_send;
};

}  // namespace vexo::nvram
