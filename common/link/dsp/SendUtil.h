#pragma once
// The console's end of the link to one local service tool: passes the tool's data for its lift
// unit on to the dispatch server (subscribing to that unit's messages first) and carries the
// unit's packets back to the tool.
//
// The sender serves only the unit its tool was started for: data for any other unit is refused
// and logged. Handling runs on the receiver's thread; Unit may be read from any thread. The
// destructor unsubscribes the unit and may be run on the receiver's or the GUI thread.
#include <atomic>
#include <cstdint>

#include "common/link/disp/SendDisp.h"
#include "common/link/dsp/ToolPortHost.h"
#include "platform/time/OleDate.h"

class CReceivUtil;

class CSendUtil : public CSendDisp {
 public:
  // Tool message types.
  static constexpr std::uint8_t kTypeToLU = 44, kTypeFromLU = 46;

  CSendUtil(CReceivUtil& receiver, const vexo::ToolPortHost& host, std::uint32_t address, std::uint32_t port,
            std::uint32_t boundUnit, const IdeaSchedule& schedule);
  ~CSendUtil() override;

  void LogSent(std::uint32_t address, std::uint32_t port, const CPackDisp& frame) override;
  void LogRecv(std::uint32_t address, std::uint32_t port, const CPackDisp& frame) override;
  void Log(const std::wstring& text) override;
  void ReportError(const std::wstring& text, std::uint32_t code) override;
  void LogHex(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) override;
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) override;
  void Lost(std::uint32_t address, std::uint32_t port) override;
  void Handling(CPackDisp& frame) override;
  void ShowWait(int, int) override {}
  using CSendDisp::Handling;

  // The unit subscribed for the tool; 0 until its first data.
  std::uint32_t Unit() const { return m_unit; }
  std::uint32_t BoundUnit() const { return m_boundUnit; }

  vexo::OleDate m_created;

 private:
  // Stops the sender and asks the GUI thread to delete it.
  void Finish();
  void ToLU(CDispMsg& mes);

  CReceivUtil& m_receiver;
  vexo::ToolPortHost m_host;
  const std::uint32_t m_boundUnit;
  std::atomic<std::uint32_t> m_unit{0};
};
