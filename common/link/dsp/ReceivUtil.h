#pragma once
// The console's socket of the local tool port on 127.0.0.1: a first frame from a new tool,
// enciphered with the key of one of the console's waiting tool starts, makes that tool's sender;
// later datagrams go to the sender of their port.
//
// Runs its receiving thread as CReceivDisp does; frames under no waiting start's key, goodbyes
// and tools beyond the table's room make no sender. The table must outlive the receiver.
#include <memory>

#include "common/link/disp/ReceivDisp.h"
#include "common/link/dsp/ToolPortHost.h"

class CSendUtil;
class UtilLinkTab;

class CReceivUtil : public CReceivDisp {
 public:
  CReceivUtil(UtilLinkTab& table, const vexo::ToolPortHost& host);
  ~CReceivUtil() override;

  void OnDatagram(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                  std::size_t length) override;
  CSendDisp* OnNewPeer(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                       std::size_t length) override;
  void OnHandled(CSendDisp& sender) override;
  void Log(const std::wstring& text) override;
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void LogHex(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) override;
  CSendDisp* FindSender(std::uint32_t address, std::uint16_t port) override;
  void Disconnect() override {}

  // The new sender for a tool's first frame, or none.
  std::shared_ptr<CSendUtil> Connect(std::uint32_t address, std::uint32_t port, const std::uint8_t* data,
                                     std::size_t length);
  void Disconnect(std::uint32_t address, std::uint32_t port);

 private:
  UtilLinkTab& m_table;
  vexo::ToolPortHost m_host;
  // The sender whose datagram the receiving thread is handling (that thread only): the GUI
  // thread may drop it from the table meanwhile, and it must live until the handling is over.
  std::shared_ptr<CSendUtil> m_current;
};
