#pragma once
// The console's side of the tool port for the tools' tests, in the test's process: each unit-data
// message (44) a tool sends is kept and handed to one simulated lift unit, whose answers go back to
// the tool as the dispatch server would hand them over (46). Its receiver's thread answers; the
// unit and the kept messages lock themselves.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "common/link/dsp/ReceivUtil.h"
#include "common/link/dsp/SendUtil.h"
#include "common/link/dsp/UtilLinkTab.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"
#include "platform/net/SockAddr.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

class ToolPortConsole : public IToolServer, public IToolPortLog, public IMessageSink {
 public:
  struct Sent {
    std::uint32_t unit;
    std::uint8_t value;
    std::vector<std::uint8_t> bytes;
  };

  explicit ToolPortConsole(const UnitIdentity& identity = {}) : m_unit(identity) {
    m_receiver.m_localAddress = SockAddrV4::Loopback().NetworkOrder();
    m_receiver.Start();
  }
  ~ToolPortConsole() override {
    m_receiver.Stop();
    table.Clear();
  }
  bool SubscripMsg(std::uint32_t, bool) override { return true; }
  bool SendMsg(std::uint32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) override {
    {
      std::lock_guard lock(m_mutex);
      m_sent.push_back({unit, value, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    CPackLU pack;
    pack.FromBytes(bytes);
    pack.Decode();
    std::size_t at = pack.ReadPos();
    CMesLU mes;
    while (pack.MesAt(at, mes)) {
      std::optional<CMesLU> answer;
      {
        std::lock_guard lock(m_mutex);
        answer = m_unit.Answer(mes);
      }
      CPackLU back;
      if (answer && back.Append(answer->Raw())) table.ForwardToLU(unit, back);
    }
    return true;
  }
  void Log(const std::wstring&) override {}
  void PutErr(const std::wstring&, std::uint32_t) override {}
  void PutPacket(std::uint32_t, std::uint32_t, int, std::span<const std::uint8_t>) override {}
  void Post(std::uint32_t, std::uintptr_t, std::intptr_t) override {}

  std::uint16_t Port() const { return m_receiver.BoundPort(); }
  std::vector<Sent> SentMessages() {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }
  // The unit, under its lock.
  void WithUnit(const std::function<void(UnitModel&)>& use) {
    std::lock_guard lock(m_mutex);
    use(m_unit);
  }

  UtilLinkTab table;

 private:
  std::mutex m_mutex;
  UnitModel m_unit;
  std::vector<Sent> m_sent;
  CReceivUtil m_receiver{table, {this, this, this}};
};

}  // namespace vexo::peers
