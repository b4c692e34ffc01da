/*
 * Puts client instances on the message bus. Start watches for leaving connections and exports the
 * manager object, whose one call builds an instance with a path, a sink and a method table of its
 * own. Each call passes Admit first and then finds its instance by path, while notifications go
 * back over a second connection. The instances and the callers' user ids are guarded by m_lock,
 * which is let go before an instance is released, cut or destroyed. A stored instance leaves the
 * map by its client's Release, by the loss of its connection or with this object.
 */
#include "update/service/RenovoBus.h"

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "update/service/RenovoMng.h"

namespace vexo::renovo::daemon {

namespace {

using ipc::Values;

// The index must be one that the method's input signature declares as "s", since std::get throws
// on a value of another type.
std::wstring W(const Values& in, std::size_t i) { return FromUtf8(std::get<std::string>(in[i])); }

// A client's sink: the signal to its connection.
class BusSink final : public IRenovoReceive {
 public:
  BusSink(ipc::Bus& bus, std::string path, std::string owner)
      : m_bus(bus), m_path(std::move(path)), m_owner(std::move(owner)) {}
  // A signal that cannot be sent counts as a lost client: Fire_Notification answers this code by
  // posting a cut of the instance.
  HRESULT Notification(std::uint32_t Cod, std::uint32_t Option, const std::wstring& text) override {
    return m_bus.Emit(m_path, bus::kReceiveInterface, "Notification", {Cod, Option, ToUtf8(text)}, m_owner)
               ? S_OK
               : RPC_S_SERVER_UNAVAILABLE;
  }

 private:
  ipc::Bus& m_bus;
  std::string m_path, m_owner;
};

}  // namespace

CRenovoBus::CRenovoBus(CRenovoModule& module, std::unique_ptr<ipc::Bus> serve, std::unique_ptr<ipc::Bus> emit,
                       UserCheck admits)
    : m_module(module), m_serve(std::move(serve)), m_emit(std::move(emit)), m_admits(std::move(admits)) {}

// The watch and the manager object go first. The instances are then moved out under the lock but
// destroyed after it, while both buses, which are members, still exist.
CRenovoBus::~CRenovoBus() {
  m_watch.reset();
  m_manager.reset();
  std::map<std::string, Instance> instances;
  {
    std::lock_guard lock(m_lock);
    instances.swap(m_instances);
  }
  instances.clear();
}

// An empty path means CreateInstance: the caller's user id is kept for Create to read. For an
// instance's path, an instance made by user 1000 refuses user 1001 but accepts user 0, provided
// m_admits lets that user in at all. An unknown path is refused too.
bool CRenovoBus::Admit(const std::string& sender, std::uint32_t uid, const std::string& path) {
  if (!m_admits(uid)) {
    m_module.Log().Log(Format(L"Refused caller uid=%d", static_cast<int>(uid)));
    return false;
  }
  std::lock_guard lock(m_lock);
  if (path.empty()) {
    m_uids[sender] = uid;
    return true;
  }
  const auto it = m_instances.find(path);
  return it != m_instances.end() && (it->second.uid == uid || uid == 0);
}

bool CRenovoBus::Start() {
  // Set up before the manager, so no client can create an instance before its leaving is watched.
  // The signal carries the name, its old owner and its new owner; an empty new owner means the
  // connection is gone.
  m_watch = m_serve->Subscribe("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameOwnerChanged", "sss", [this](const Values& v) {
                                 if (std::get<std::string>(v[2]).empty()) OwnerGone(std::get<std::string>(v[0]));
                               });
  ipc::Method create{"CreateInstance", "", "sss", {}, {}, [this](const std::string& sender, std::uint32_t uid) {
                       return Admit(sender, uid, {});
                     }};
  create.handlerFrom = [this](const std::string& sender, const Values&) { return Create(sender); };
  create.async = true;
  m_manager = m_serve->Export(bus::kManagerPath, bus::kManagerInterface, {create});
  return m_watch && m_manager;
}

std::shared_ptr<CRenovoMng> CRenovoBus::Find(const std::string& path) {
  std::lock_guard lock(m_lock);
  const auto it = m_instances.find(path);
  if (it == m_instances.end()) throw ipc::CallRefused{"no instance"};
  return it->second.mng;
}

Values CRenovoBus::Create(const std::string& sender) {
  auto mng = std::make_shared<CRenovoMng>(m_module);
  std::string path;
  std::uint32_t uid;
  {
    std::lock_guard lock(m_lock);
    path = std::string(bus::kInstancePathPrefix) + std::to_string(++m_next);
    uid = m_uids[sender];
  }
  // The sink is attached before FinalConstruct lists the instance, so a listed instance can
  // already notify its client.
  mng->Advise(std::make_shared<BusSink>(*m_emit, path, sender));
  mng->FinalConstruct();

  const auto one = [this, path](const char* name, const char* in, const char* out, auto call) {
    ipc::Method m{name, in, out, {}, {}, [this, path](const std::string& sender, std::uint32_t uid) {
                    return Admit(sender, uid, path);
                  }};
    // The instance is looked up on each call instead of being captured. The shared pointer from
    // Find keeps it alive until the call returns, even when Drop erases the entry meanwhile.
    m.handler = [this, path, call](const Values& args) { return call(*Find(path), args); };
    m.async = true;
    return m;
  };
  using M = CRenovoMng;
  std::vector<ipc::Method> methods{
      one("Application", "s", "i", [](M& m, const Values& a) { return Values{m.Application(W(a, 0))}; }),
      one("GetConfig", "", "is",
          [](M& m, const Values&) {
            std::wstring text;
            const HRESULT hr = m.GetConfig(text);
            return Values{hr, ToUtf8(text)};
          }),
      one("SetConfig", "s", "i", [](M& m, const Values& a) { return Values{m.SetConfig(W(a, 0))}; }),
      one("StartUpdate", "ss", "i", [](M& m, const Values& a) { return Values{m.StartUpdate(W(a, 0), W(a, 1))}; }),
      one("Glossan", "ss", "i", [](M& m, const Values& a) { return Values{m.Glossan(W(a, 0), W(a, 1))}; }),
      one("StartCheck", "ss", "i", [](M& m, const Values& a) { return Values{m.StartCheck(W(a, 0), W(a, 1))}; }),
      one("GetUpdates", "s", "is",
          [](M& m, const Values& a) {
            std::wstring text;
            const HRESULT hr = m.GetUpdates(W(a, 0), text);
            return Values{hr, ToUtf8(text)};
          }),
      one("RollbackUpdate", "sd", "i",
          [](M& m, const Values& a) { return Values{m.RollbackUpdate(W(a, 0), std::get<double>(a[1]))}; }),
      one("EraseUpdate", "sd", "i",
          [](M& m, const Values& a) { return Values{m.EraseUpdate(W(a, 0), std::get<double>(a[1]))}; }),
  };
  ipc::Method release = one("Release", "", "i", [](M&, const Values&) { return Values{S_OK}; });
  // Replaces the handler made by the helper, because releasing has to take the entry out of the
  // map; the admission check stays.
  release.handler = [this, path](const Values&) {
    Drop(path, false);
    return Values{S_OK};
  };
  methods.push_back(release);
  auto object = m_serve->Export(path, bus::kInstanceInterface, std::move(methods));
  if (!object) {
    // FinalConstruct has already listed the instance, and Drop could not find it in the map, so it
    // is unlisted here.
    mng->FinalRelease();
    throw ipc::CallRefused{"export"};
  }
  {
    std::lock_guard lock(m_lock);
    m_instances[path] = Instance{mng, std::move(object), sender, uid};
  }
  return {path, m_emit->UniqueName(), m_serve->UniqueName()};
}

// Whoever erases the entry first ends the instance; a Release that meets the loss of its
// connection finds nothing and returns. The exported object is destroyed with the local copy,
// after the lock is let go.
void CRenovoBus::Drop(const std::string& path, bool cut) {
  Instance gone;
  {
    std::lock_guard lock(m_lock);
    const auto it = m_instances.find(path);
    if (it == m_instances.end()) return;
    gone = std::move(it->second);
    m_instances.erase(it);
  }
  if (cut) {
    m_module.PostCut(gone.mng);
  } else {
    gone.mng->FinalRelease();
  }
}

void CRenovoBus::OwnerGone(const std::string& owner) {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(m_lock);
    m_uids.erase(owner);
    for (const auto& [path, instance] : m_instances)
      if (instance.owner == owner) paths.push_back(path);
  }
  // Drop takes m_lock itself and erases from the map, so it can run neither under the lock nor
  // inside the loop above.
  for (const auto& p : paths) Drop(p, true);
}

}  // namespace vexo::renovo::daemon
