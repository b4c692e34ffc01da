#pragma once
// Doubles of the tool dialogs' tests: the console's lift index and server subscription, a window
// that records what is posted to it, numbered timers driven by hand, and lift-unit packets.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"
#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Street.h"
#include "console/model/Struct.h"
#include "console/shell/ConnectPorts.h"
#include "platform/messages/MessageSink.h"

namespace vexo::tooldlg::test {

class FakeConsole : public IToolConsole {
 public:
  std::optional<std::int32_t> LiftSubnet(std::uint32_t lift) override {
    const auto it = index.find(lift);
    return it == index.end() ? std::nullopt : std::optional(it->second);
  }
  void SubscripMsg(std::uint32_t lift, bool on) override { calls.emplace_back(lift, on); }
  std::map<std::uint32_t, std::int32_t> index{{40, 3}, {41, 7}};  // lift → subnet
  std::vector<std::pair<std::uint32_t, bool>> calls;
};

class RecordingWindow : public IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t, std::intptr_t lParam) override {
    std::lock_guard lock(m_mutex);
    m_posted.emplace_back(message, lParam);
  }
  std::vector<std::pair<std::uint32_t, std::intptr_t>> Posted() {
    std::lock_guard lock(m_mutex);
    return m_posted;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<std::uint32_t, std::intptr_t>> m_posted;
};

class FakeTimers : public IDialogTimers {
 public:
  void SetTimer(int id, int ms) override { running[id] = ms; }
  void KillTimer(int id) override { running.erase(id); }
  bool Runs(int id, int ms) const {
    const auto it = running.find(id);
    return it != running.end() && it->second == ms;
  }
  std::map<int, int> running;
};

// The root's network description, keeping what the lifts' slots send.
class SentPackets : public CStruct {
 public:
  void SendPack(CPult&, const CPackLU& pack) override { sent.push_back(pack); }
  // The kind and sub-code of each message of packet i.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Requests(std::size_t i) const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    std::size_t at = 1;
    CMesLU mes;
    while (sent.at(i).MesAt(at, mes)) out.emplace_back(mes.Kind(), mes.Subkind());
    return out;
  }
  std::vector<CPackLU> sent;
};

// Lift 40 on slot 1 of line controller 2 of subnet 3, unit address 5, in a house of a street,
// entered into a description of its own.
struct UnitLift {
  UnitLift() {
    street.Name = L"Ленина";
    home.Name = L"5";
    lift.Name = L"Подъезд 1";
    lift.SubNet = 3;
    lift.UM = 2;
    lift.CLiftB::Slot = 1;
    lift.Addr = 5;
    lift.IdDB = 40;
    net.AddLift(lift);
  }
  ~UnitLift() { net.Clear(); }
  CStreet street{nullptr};
  CHome home{&street};
  CLift lift{&home};
  SentPackets net;
};

// A message from the unit on slot 1 of line controller 2 (address 5) to the console's root slot.
inline CMesLU Answer(std::uint32_t kind, std::uint32_t subkind, std::vector<std::uint8_t> payload = {}) {
  CMesLU mes;
  mes.Make(255, 15, 2, 1, 5, kind, subkind, payload);
  return mes;
}

// A packet from raw blocks as a receiver builds it.
inline CPackLU Packet(const std::vector<std::vector<std::uint8_t>>& blocks, bool header = false) {
  std::vector<std::uint8_t> bytes{0};
  if (header) bytes.push_back(0x80 | 16);
  for (const auto& b : blocks) bytes.insert(bytes.end(), b.begin(), b.end());
  CPackLU packet;
  packet.FromBytes(bytes);
  return packet;
}

// The block of a message: its count byte, then its bytes.
inline std::vector<std::uint8_t> Block(const CMesLU& mes) {
  std::vector<std::uint8_t> b{static_cast<std::uint8_t>(mes.Length() + 1)};
  b.insert(b.end(), mes.Raw().begin(), mes.Raw().end());
  return b;
}

}  // namespace vexo::tooldlg::test
