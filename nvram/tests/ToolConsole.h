#pragma once
// The console with its tool port, for Melvik's console road in-process: each unit-data message
// (44) goes to the simulated unit, whose answers come back to the tool as the dispatch server
// would hand them over (46).
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "common/link/dsp/ReceivUtil.h"
#include "common/link/dsp/SendUtil.h"
#include "common/link/dsp/UtilLinkTab.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"
#include "nvram/NvramImage.h"
#include "platform/messages/MessageSink.h"
#include "platform/net/SockAddr.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::nvram::test {

class Console : public IToolServer, public IToolPortLog, public IMessageSink {
 public:
  Console() {
    m_receiver.m_localAddress = SockAddrV4::Loopback().NetworkOrder();
    m_receiver.Start();
  }
  ~Console() override {
    m_receiver.Stop();
    table.Clear();
  }
  bool SubscripMsg(std::uint32_t, bool) override { return true; }
  bool SendMsg(std::uint32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) override {
    EXPECT_EQ(value, 8);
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
  // What the unit holds now.
  NvramImage UnitNvram() {
    std::lock_guard lock(m_mutex);
    return m_unit.nvram;
  }

  UtilLinkTab table;

 private:
  std::mutex m_mutex;
  peers::UnitModel m_unit;
  CReceivUtil m_receiver{table, {this, this, this}};
};

// A unit-data message (46) from the console for the lift.
inline CDispMsg FromLU(std::uint32_t lift, std::vector<std::uint8_t> bytes) {
  CDispMsg m;
  m.Begin(CDispMsg::kTypeUnitDataFromLU);
  m.PutU32(lift);
  m.PutU8(static_cast<std::uint8_t>(bytes.size()));
  m.PutBytes(bytes);
  return m;
}

}  // namespace vexo::nvram::test
