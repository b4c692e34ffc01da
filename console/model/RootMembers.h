#pragma once
// Members of the working root whose classes grow with their own work: the dispatch server's
// interface and callback sink, the remote console link's sender and receiver, the park's network
// description and the records of the last events. Each is declared with the least the root needs
// today. GUI thread unless a class says otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "common/link/disp/ReceivDisp.h"
#include "common/link/disp/SendDisp.h"
#include "common/link/dsp/Receive.h"
#include "common/link/dsp/VEXODsp.h"
#include "console/model/EventVector.h"
#include "console/model/JourRecord.h"
#include "console/model/Struct.h"
#include "platform/sync/Event.h"

class CRoot;

// The sending half of the remote console link. Its log lines and error reports go to the
// console's main log; its datagrams leave through the root's receiver socket.
class CSendRemoteDisp : public CSendDisp {
 public:
  // Peer 0:0 until start-up names the server; every frame carries the sender stamp.
  explicit CSendRemoteDisp(CRoot& root) : CSendDisp(0, 0, 2), m_root(root) {}
  ~CSendRemoteDisp() override { Stop(); }

  void LogSent(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void LogRecv(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void Log(const std::wstring& text) override;
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) override;
  void Lost(std::uint32_t, std::uint32_t) override {}
  void Handling(CPackDisp&) override {}

 private:
  CRoot& m_root;
};

// The socket of the remote console link: its one peer is the root's sender.
class CReceivRemoteDisp : public CReceivDisp {
 public:
  explicit CReceivRemoteDisp(CRoot& root) : m_root(root) {}
  ~CReceivRemoteDisp() override { Stop(); }

  void Log(const std::wstring& text) override;
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  // The root's sender when the datagram comes from its peer, else none.
  CSendDisp* FindSender(std::uint32_t address, std::uint16_t port) override;
  void Disconnect() override {}

  vexo::Event m_lock{vexo::Event::Mode::Auto, true};

 private:
  CRoot& m_root;
};

