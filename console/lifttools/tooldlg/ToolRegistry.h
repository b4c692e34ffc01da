#pragma once
// The registry of the open tool dialogs and the routing of a lift unit's answers to them. A
// dialog (ToolDialogCore) registers when it is made, subscribes its lifts, and leaves when its
// window is gone. The server hears of a lift once: when its first listener subscribes it and when
// its last one lets go, however many dialogs listen in between.
//
// DispatchPacket and PostAll run on any thread (link threads, the main frame); everything else on
// the GUI thread. The registry's lock is taken first, then one dialog's queue lock at a time;
// windows are only posted to, never touched. The lifts' subnets are noted when a dialog subscribes
// (on the GUI thread, from the root's lift index), so that a link thread never reads the object
// tree: a lift that the index did not hold reaches no dialog.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "common/link/dsp/Receive.h"
#include "common/link/lu/PackLU.h"

namespace vexo::tooldlg {

class ToolDialogCore;

// Window messages of the tool dialogs: answers queued, a slot's pause flag set or cleared (lParam
// the slot).
inline constexpr std::uint32_t kMsgUnitAnswers = 0x8007, kMsgSlotPaused = 0x8008, kMsgSlotResumed = 0x8009;

// What the registry needs of the console. GUI thread.
class IToolConsole {
 public:
  virtual ~IToolConsole() = default;
  // The subnet of the lift with this identifier in the root's lift index; none when it has none.
  virtual std::optional<std::int32_t> LiftSubnet(std::uint32_t lift) = 0;
  // Subscribes (true) or unsubscribes the lift's unit data at the server; raises what the root's
  // server operation raises.
  virtual void SubscripMsg(std::uint32_t lift, bool on) = 0;
};

class ToolRegistry : public IToolDialogs {
 public:
  explicit ToolRegistry(IToolConsole& console) : m_console(console) {}
  // The dialogs must have left first.
  ~ToolRegistry() override;
  ToolRegistry(const ToolRegistry&) = delete;
  ToolRegistry& operator=(const ToolRegistry&) = delete;

  // Copies each answer (kinds 25, 26, 28) of the lift's packet, as a packet of its own with the
  // lift's subnet, into the queue of every dialog with a window that listens to the lift, and
  // posts it kMsgUnitAnswers. Any thread.
  void DispatchPacket(std::uint32_t lift, const CPackLU& packet) override;
  // Posts the message to every dialog whose window exists. Any thread.
  void PostAll(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  // The lifts some dialog listens to, each once, for a subscription anew after a reconnect. Any
  // thread.
  std::vector<std::uint32_t> SubscribedLifts() const;
  std::size_t Count() const;

 private:
  friend class ToolDialogCore;
  struct Listened {
    std::optional<std::int32_t> subnet;
    int listeners = 0;
  };
  void Add(ToolDialogCore* dialog);
  void Remove(ToolDialogCore* dialog);

  IToolConsole& m_console;
  mutable std::mutex m_lock;
  std::vector<ToolDialogCore*> m_dialogs;        // in the order they came
  std::map<std::uint32_t, Listened> m_listened;  // by lift
};

}  // namespace vexo::tooldlg
