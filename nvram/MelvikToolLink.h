#pragma once
// The console road's link: dispatcher frames over UDP between the tool and the console's local
// tool port on 127.0.0.1, under the key of this start that the console handed over on the tool's
// input. The sender aims at the console's port; the receiver binds a port of the system's choice
// and hands the console's datagrams to the sender. What comes back is the unit's data for the
// tool's lift (46), queued as packets and announced by 0x806F, or the console's goodbye (27), on
// which, as on a lost link, the sender stops and the dialog gets WM_QUIT. Everything else the
// link reports (its log lines, errors, hex dumps) goes to `report`, which the window shows in a
// box. Start and Stop from the GUI thread; Put from any; the link threads post only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/link/disp/ReceivDisp.h"
#include "common/link/disp/SendDisp.h"
#include "common/link/dsp/ToolPortHost.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "platform/messages/MessageSink.h"

namespace vexo::nvram {

using LinkReport = std::function<void(const std::wstring&)>;
// The window messages the link posts (a queued packet, the end of the tool) and whether unit data
// longer than a packet is cut to 63 bytes or dropped. Melvik's unless told otherwise (the battery
// tool shares this link).
struct ToolLinkUse {
  std::uint32_t packet = 0x806F, quit = 0x0012;
  bool cutLong = false;
};

class CMelvikToolSend;

class CMelvikToolReceiv final : public CReceivDisp {
 public:
  CMelvikToolReceiv(IMessageSink& dialog, LinkReport report)
      : m_dialog(dialog), m_report(std::move(report)) {}
  ~CMelvikToolReceiv() override { Stop(); }
  void SetSender(CMelvikToolSend* sender) { m_sender = sender; }

  void Log(const std::wstring& text) override { Report(text); }
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void LogHex(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) override;
  CSendDisp* FindSender(std::uint32_t address, std::uint16_t port) override;
  void Disconnect() override;

 private:
  void Report(const std::wstring& text) {
    if (m_report) m_report(text);
  }
  IMessageSink& m_dialog;
  LinkReport m_report;
  CMelvikToolSend* m_sender = nullptr;
};

class CMelvikToolSend final : public CSendDisp {
 public:
  CMelvikToolSend(CMelvikToolReceiv& receiver, std::uint16_t consolePort, std::uint32_t lift,
                  const ToolKey& key, CLockedQueue<CPackLU>& queue, IMessageSink& dialog, LinkReport report,
                  ToolLinkUse use = {});
  ~CMelvikToolSend() override { Stop(); }

  void LogSent(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void LogRecv(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void Log(const std::wstring& text) override { Report(text); }
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void LogHex(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) override;
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) override {
    return m_receiver.Send(data, length, address, port);
  }
  void Lost(std::uint32_t address, std::uint32_t port) override;
  void Handling(CPackDisp& frame) override;
  void ShowWait(int, int) override {}
  using CSendDisp::Handling;

  // The tool ends: the sender stops and the dialog is told.
  void End();

 private:
  void Report(const std::wstring& text) {
    if (m_report) m_report(text);
  }
  CMelvikToolReceiv& m_receiver;
  const std::uint32_t m_lift;
  CLockedQueue<CPackLU>& m_queue;
  IMessageSink& m_dialog;
  LinkReport m_report;
  ToolLinkUse m_posts;
};

// The pair, receiver first: started and stopped together.
class MelvikToolLink {
 public:
  // Lift 0 takes the unit data of every lift.
  MelvikToolLink(std::uint16_t consolePort, std::uint32_t lift, const ToolKey& key,
                 CLockedQueue<CPackLU>& queue, IMessageSink& dialog, LinkReport report,
                 ToolLinkUse use = {});
  ~MelvikToolLink() { Stop(); }
  // Throws ErrorXML when the socket or a thread cannot start.
  void Start();
  void Stop();
  CMelvikToolSend& Sender() { return m_send; }
  CMelvikToolReceiv& Receiver() { return m_receiv; }

 private:
  CMelvikToolReceiv m_receiv;
  CMelvikToolSend m_send;
};

}  // namespace vexo::nvram
