// The message bus through sdbus-c++.
#include <sdbus-c++/sdbus-c++.h>

#include <mutex>

#include "platform/ipc/Bus.h"
#include "platform/threads/ThreadPool.h"

namespace vexo::ipc {
namespace {

void Write(sdbus::Message& m, const Value& v) {
  std::visit([&](const auto& x) { m << x; }, v);
}

template <typename T>
Value ReadOne(sdbus::Message& m) {
  T x{};
  m >> x;
  return x;
}

// The values of the signature from the message; false when it holds something else.
bool Read(sdbus::Message& m, const std::string& signature, Values& out, bool whole = false) {
  bool ok = false;
  const auto types = SplitSignature(signature, ok);
  if (!ok) return false;
  try {
    for (const auto& t : types) {
      if (t == "i") {
        out.push_back(ReadOne<std::int32_t>(m));
      } else if (t == "u") {
        out.push_back(ReadOne<std::uint32_t>(m));
      } else if (t == "x") {
        out.push_back(ReadOne<std::int64_t>(m));
      } else if (t == "d") {
        out.push_back(ReadOne<double>(m));
      } else if (t == "s") {
        out.push_back(ReadOne<std::string>(m));
      } else if (t == "ay") {
        out.push_back(ReadOne<std::vector<std::uint8_t>>(m));
      } else {
        out.push_back(ReadOne<std::vector<std::uint32_t>>(m));
      }
      if (!m) return false;
    }
    if (whole) {
      // A signal is not checked against a declared signature: more values are another signal.
      std::string type, contents;
      m.peekType(type, contents);
      if (!type.empty() && type[0] != '\0') return false;
    }
  } catch (const sdbus::Error&) {
    return false;
  }
  return true;
}

CallStatus StatusOf(const std::string& name) {
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      name == "org.freedesktop.DBus.Error.NameHasNoOwner" || name == "org.freedesktop.DBus.Error.NoReply" ||
      name == "org.freedesktop.DBus.Error.UnknownObject")
    return CallStatus::NoService;
  if (name == "org.freedesktop.DBus.Error.Timeout" || name == "org.freedesktop.DBus.Error.TimedOut")
    return CallStatus::TimedOut;
  if (name == "org.freedesktop.DBus.Error.Disconnected" || name.rfind("System.Error.ENOTCONN", 0) == 0 ||
      name.rfind("System.Error.ECONNRESET", 0) == 0)
    return CallStatus::Disconnected;
  if (name == "System.Error.ETIMEDOUT") return CallStatus::TimedOut;
  return CallStatus::Refused;
}

std::uint64_t Micros(std::chrono::milliseconds t) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t).count());
}

// The caller's user id from the bus's credentials; one no user has when they cannot be had.
std::uint32_t UidOf(const sdbus::MethodCall& call) {
  try {
    return call.getCredsUid();
  } catch (const sdbus::Error&) {
    return 0xFFFFFFFFu;
  }
}

class SdSubscription : public Exported {
 public:
  explicit SdSubscription(std::unique_ptr<sdbus::IProxy> proxy) : m_proxy(std::move(proxy)) {}
  ~SdSubscription() override { m_proxy->unregister(); }

 private:
  std::unique_ptr<sdbus::IProxy> m_proxy;
};

// An exported object and the answers on their way from other threads: the object's methods stay
// registered until the last of them is sent, since a reply reads the method's registration (a
// call may even end its own object).
struct ObjectState {
  std::mutex lock;
  std::unique_ptr<sdbus::IObject> object;
  int answering = 0;
  bool dropped = false;

  void Begin() {
    std::lock_guard g(lock);
    ++answering;
  }
  void End() {
    std::lock_guard g(lock);
    if (--answering == 0 && dropped) object->unregister();
  }
  void Drop() {
    std::lock_guard g(lock);
    dropped = true;
    if (answering == 0) object->unregister();
  }
};

class SdExported : public Exported {
 public:
  explicit SdExported(std::shared_ptr<ObjectState> state) : m_state(std::move(state)) {}
  ~SdExported() override { m_state->Drop(); }

 private:
  std::shared_ptr<ObjectState> m_state;
};

class SdBus : public Bus {
 public:
  explicit SdBus(std::unique_ptr<sdbus::IConnection> connection) : m_connection(std::move(connection)) {}
  ~SdBus() override {
    if (m_looping) m_connection->leaveEventLoop();
  }

  std::string UniqueName() const override { return m_connection->getUniqueName(); }

  bool NameHasOwner(const std::string& name, std::chrono::milliseconds timeout) override {
    bool yes = false;
    const auto r = Invoke("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", {name}, timeout, [&](sdbus::MethodReply& reply) {
                            reply >> yes;
                            return bool(reply);
                          });
    return r.status == CallStatus::Ok && yes;
  }

  CallResult Call(const std::string& service, const std::string& path, const std::string& interface,
                  const std::string& method, const Values& in, const std::string& out,
                  std::chrono::milliseconds timeout) override {
    Values values;
    auto r = Invoke(service, path, interface, method, in, timeout,
                    [&](sdbus::MethodReply& reply) { return Read(reply, out, values); });
    if (r.status == CallStatus::Ok) r.values = std::move(values);
    return r;
  }

  std::unique_ptr<Exported> Export(const std::string& path, const std::string& interface,
                                   std::vector<Method> methods) override {
    try {
      auto state = std::make_shared<ObjectState>();
      state->object = sdbus::createObject(*m_connection, path);
      auto& object = state->object;
      const std::weak_ptr<ObjectState> self = state;
      for (auto& m : methods) {
        bool ok = false;
        SplitSignature(m.in, ok);
        if (!ok) return nullptr;
        SplitSignature(m.out, ok);
        if (!ok) return nullptr;
        object->registerMethod(
            interface, m.name, m.in, m.out,
            [this, self, in = m.in, out = m.out, handler = m.handler, admits = m.admits, admitsUser = m.admitsUser,
             handlerFrom = m.handlerFrom, async = m.async](sdbus::MethodCall call) {
              // Judged before the arguments are even read.
              if (admits && !admits(call.getSender()))
                throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", "caller");
              if (admitsUser && !admitsUser(call.getSender(), UidOf(call)))
                throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", "user");
              Values args;
              if (!Read(call, in, args))
                throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "arguments");
              auto answer = [this, out, handler, handlerFrom, async, call, args = std::move(args)] {
                Values results;
                std::string error, text;
                try {
                  results = handlerFrom ? handlerFrom(call.getSender(), args) : handler(args);
                  if (!Matches(results, out)) error = "org.freedesktop.DBus.Error.Failed", text = "results";
                } catch (const CallRefused& r) {
                  error = "org.vexo.Error.Refused", text = r.message;
                }
                // Answers from other threads are sent one at a time.
                std::unique_lock lock(m_callLock, std::defer_lock);
                if (async) lock.lock();
                if (!error.empty()) {
                  call.createErrorReply(sdbus::Error(error, text)).send();
                  return;
                }
                auto reply = call.createReply();
                for (const auto& v : results) Write(reply, v);
                reply.send();
              };
              if (!async) {
                answer();
                return;
              }
              auto keep = self.lock();
              if (!keep) throw sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", "gone");
              keep->Begin();
              const bool queued = ThreadPool::Global()
                                      .Queue(
                                          [keep, answer = std::move(answer)] {
                                            answer();
                                            keep->End();
                                          },
                                          ThreadPool::Kind::LongRunning)
                                      .Valid();
              if (!queued) {
                keep->End();
                throw sdbus::Error("org.freedesktop.DBus.Error.NoMemory", "thread");
              }
            });
      }
      object->finishRegistration();
      StartLoop();
      return std::make_unique<SdExported>(std::move(state));
    } catch (const sdbus::Error&) {
      return nullptr;
    }
  }

  bool Emit(const std::string& path, const std::string& interface, const std::string& signal,
            const Values& values, const std::string& destination) override {
    try {
      std::lock_guard lock(m_callLock);
      auto object = sdbus::createObject(*m_connection, path);
      auto message = object->createSignal(interface, signal);
      if (!destination.empty()) message.setDestination(destination);
      for (const auto& v : values) Write(message, v);
      object->emitSignal(message);
      return true;
    } catch (const sdbus::Error&) {
      return false;
    }
  }

  std::unique_ptr<Exported> Subscribe(const std::string& sender, const std::string& path,
                                      const std::string& interface, const std::string& signal,
                                      const std::string& signature, SignalHandler handler) override {
    bool ok = false;
    SplitSignature(signature, ok);
    if (!ok) return nullptr;
    try {
      auto proxy = sdbus::createProxy(*m_connection, sender, path);
      proxy->registerSignalHandler(interface, signal, [signature, handler](sdbus::Signal& message) {
        Values values;
        if (Read(message, signature, values, true)) handler(values);
      });
      proxy->finishRegistration();
      StartLoop();
      return std::make_unique<SdSubscription>(std::move(proxy));
    } catch (const sdbus::Error&) {
      return nullptr;
    }
  }

 private:
  template <typename ReadReply>
  CallResult Invoke(const std::string& service, const std::string& path, const std::string& interface,
                    const std::string& method, const Values& in, std::chrono::milliseconds timeout,
                    const ReadReply& read) {
    CallResult result;
    std::lock_guard lock(m_callLock);
    try {
      auto proxy = sdbus::createProxy(*m_connection, service, path);
      auto call = proxy->createMethodCall(interface, method);
      for (const auto& v : in) Write(call, v);
      auto reply = proxy->callMethod(call, Micros(timeout));
      if (!read(reply)) result.status = CallStatus::BadReply;
    } catch (const sdbus::Error& e) {
      result.status = StatusOf(e.getName());
      result.error = e.what();
    }
    return result;
  }

  void StartLoop() {
    std::lock_guard lock(m_callLock);
    if (m_looping) return;
    m_connection->enterEventLoopAsync();
    m_looping = true;
  }

  std::unique_ptr<sdbus::IConnection> m_connection;
  std::mutex m_callLock;
  bool m_looping = false;
};

template <typename Open>
std::unique_ptr<Bus> Connect(const Open& open, const std::string& name) {
  try {
    auto connection = open();
    if (!name.empty()) connection->requestName(name);
    return std::make_unique<SdBus>(std::move(connection));
  } catch (const sdbus::Error&) {
    return nullptr;
  }
}

}  // namespace

std::unique_ptr<Bus> Bus::Session(const std::string& name) {
  return Connect([] { return sdbus::createSessionBusConnection(); }, name);
}

std::unique_ptr<Bus> Bus::System(const std::string& name) {
  return Connect([] { return sdbus::createSystemBusConnection(); }, name);
}

std::unique_ptr<Bus> Bus::AtAddress(const std::string& address, const std::string& name) {
  return Connect([&] { return sdbus::createSessionBusConnectionWithAddress(address); }, name);
}

}  // namespace vexo::ipc
