#pragma once
// The console's table of local tool links: the tool starts it has handed a key to, and one
// sender per connected tool, by the tool's UDP port.
//
// A tool may connect only with the key of a start the console made for it, only once per start,
// and its sender serves only that start's unit; the table holds at most kMaxTools senders and as
// many waiting starts (a new start beyond that drops the oldest one that never connected).
// Every operation takes the table's lock and may be called from any thread. Senders are shared:
// the receiving thread keeps the one it is handling alive while the GUI thread removes it.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/link/crypto/Idea.h"
#include "common/link/dsp/Receive.h"
#include "common/link/dsp/ToolPortHost.h"

class CSendUtil;

class UtilLinkTab : public vexo::IUnitForward {
 public:
  static constexpr std::size_t kMaxTools = 16;

  struct Start {
    std::uint64_t id = 0;
    std::uint32_t unit = 0;
    IdeaSchedule schedule{};
  };

  UtilLinkTab() = default;
  ~UtilLinkTab() override;
  UtilLinkTab(const UtilLinkTab&) = delete;
  UtilLinkTab& operator=(const UtilLinkTab&) = delete;

  // A new start of a tool for the unit: the key to hand to that tool; none when no random key
  // could be made.
  std::optional<vexo::ToolKey> AddStart(std::uint32_t unit);
  // The starts still waiting for their tool, oldest first.
  std::vector<Start> WaitingStarts();
  // Registers the sender of a start under its port and uses the start up; false (nothing
  // changed) when the start is gone, the port is taken or the table is full.
  bool Register(std::uint64_t start, std::uint32_t port, std::shared_ptr<CSendUtil> sender);

  std::shared_ptr<CSendUtil> Find(std::uint32_t port);
  // Message 46 with the packet to every sender serving the unit.
  void ForwardToLU(std::uint32_t unit, const CPackLU& packet) override;
  // Drops the senders whose sending thread has ended (the GUI thread's 0x8010).
  void RemoveStopped();
  // Stops and drops every sender and forgets the waiting starts.
  void Clear();
  std::size_t Count();

 private:
  std::mutex m_mutex;
  std::map<std::uint32_t, std::shared_ptr<CSendUtil>> m_senders;
  std::deque<Start> m_starts;
  std::uint64_t m_nextStart = 1;
};
