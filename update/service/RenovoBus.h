#pragma once
// The update contract on the message bus: a manager object whose "CreateInstance" makes a client
// instance object at a path of its own, owned by the calling connection; the instance's
// notifications are signals to that connection alone. A client whose connection goes away is cut
// at once. Every call is admitted by the caller's user id; an instance is called only by its
// creator's user. Calls that wait (for the ready gate, a lock) run on threads of their own.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ipc/Bus.h"
#include "update/service/RenovoModule.h"

namespace vexo::renovo::daemon {

class CRenovoBus {
 public:
  using UserCheck = std::function<bool(std::uint32_t uid)>;
  // `serve` owns the service's name and answers; `emit` sends the notifications.
  CRenovoBus(CRenovoModule& module, std::unique_ptr<ipc::Bus> serve, std::unique_ptr<ipc::Bus> emit,
             UserCheck admits);
  ~CRenovoBus();

  // False when the manager object or the watch on leaving clients cannot be set up.
  bool Start();

 private:
  struct Instance {
    std::shared_ptr<CRenovoMng> mng;
    std::unique_ptr<ipc::Exported> object;
    std::string owner;
    std::uint32_t uid = 0;
  };
  ipc::Values Create(const std::string& sender);
  bool Admit(const std::string& sender, std::uint32_t uid, const std::string& path);
  // Unexports the instance; `cut` when its client vanished rather than let go.
  void Drop(const std::string& path, bool cut);
  void OwnerGone(const std::string& owner);
  std::shared_ptr<CRenovoMng> Find(const std::string& path);

  CRenovoModule& m_module;
  std::unique_ptr<ipc::Bus> m_serve, m_emit;
  UserCheck m_admits;
  std::unique_ptr<ipc::Exported> m_manager, m_watch;
  std::mutex m_lock;
  std::map<std::string, Instance> m_instances;
  std::uint64_t m_next = 0;
  // The user ids of the admitted callers, by their connection.
  std::map<std::string, std::uint32_t> m_uids;
};

}  // namespace vexo::renovo::daemon
