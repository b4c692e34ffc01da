#pragma once
// The battery tool's own V7 link to one unit (direct mode): the receiver queues the frames from
// the unit's endpoint (-g with byte -t) to the tool's own and posts 32869; when the unit receives
// nothing the sender posts 32870. Frames both ways go into the packet log, the link's texts into
// the event log, its errors there too and into a box. Its stop first sends the two link-close
// frames (to the unit and to the empty endpoint). Set up and started on the GUI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "common/link/crypto/LinkKey.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/v7/ReceivV7.h"
#include "common/link/v7/SendV7.h"
#include "platform/messages/MessageSink.h"
#include "platform/net/SockAddr.h"
#include "tools/battery/BatteryProcedure.h"

class CPortLog;

namespace vexo::battery {

struct V7Logs {
  CPortLog* packets = nullptr;
  std::function<void(const std::wstring&)> log;    // the event log
  std::function<void(const std::wstring&)> error;  // the event log and a box
};

class CVoltrinReceivV7;

class CVoltrinSendV7 final : public CSendV7 {
 public:
  CVoltrinSendV7(CVoltrinReceivV7& receiver, IMessageSink& window, const V7Logs& logs)
      : m_receiver(receiver), m_window(window), m_logs(logs) {}
  ~CVoltrinSendV7() override { Stop(); }
  void LogSent(const CEndpointV7& remote, const SockAddrV4& to, const CPackV7& frame,
               std::size_t count) override;
  void Notify() override { m_window.Post(kMsgNetLost, 0, 0); }
  void Log(std::wstring_view text) override;
  void ReportError(std::wstring_view text, std::uint32_t code) override;
  void LogHex(std::wstring_view, std::span<const std::uint8_t>, int) override {}
  CReceivV7& Receiver() override;

 private:
  CVoltrinReceivV7& m_receiver;
  IMessageSink& m_window;
  const V7Logs& m_logs;
};

class CVoltrinReceivV7 final : public CReceivV7 {
 public:
  CVoltrinReceivV7(CLockedQueue<CPackV7>& queue, IMessageSink& window, const V7Logs& logs)
      : m_queue(queue), m_window(window), m_logs(logs) {}
  ~CVoltrinReceivV7() override { Stop(); }
  void SetSender(CVoltrinSendV7* sender) { m_sender = sender; }
  void LogRecv(CSendV7& sender, const SockAddrV4& from, const CPackV7& frame, std::size_t count) override;
  void Log(std::wstring_view text, int) override;
  void ReportError(std::wstring_view text, std::uint32_t code) override;
  void LogHex(std::wstring_view, std::span<const std::uint8_t>, int) override {}
  void OnFrame(const CPackV7& frame, CSendV7& sender) override;
  CSendV7* FindSender(const CEndpointV7& endpoint) override;
  std::wstring ProgName() override { return L"Voltrin"; }

 private:
  CLockedQueue<CPackV7>& m_queue;
  IMessageSink& m_window;
  const V7Logs& m_logs;
  CVoltrinSendV7* m_sender = nullptr;
};

class VoltrinV7Link : public ISend {
 public:
  VoltrinV7Link(CLockedQueue<CPackV7>& queue, IMessageSink& window, V7Logs logs);
  ~VoltrinV7Link() override { StopLink(); }
  // The own endpoint drawn at random, the unit's from -g (when at most 16711678) and -t (when at
  // most 255), its address and key. Receiver first; throws ErrorXML when the link cannot start.
  void Open(std::int32_t g, std::int32_t t, const SockAddrV4& unit, const CLinkKey& key);
  void Send(Request request) override;
  // The two link-close frames, then the sender and the receiver stop.
  void StopLink() override;
  const CEndpointV7& Own() const { return m_receiv.Own(); }
  CVoltrinSendV7& Sender() { return m_send; }

 private:
  V7Logs m_logs;
  CVoltrinReceivV7 m_receiv;
  CVoltrinSendV7 m_send;
  bool m_open = false;
};

}  // namespace vexo::battery
