// The message bus through sdbus-c++.
#include <sdbus-c++/sdbus-c++.h>

#include <mutex>

#include "platform/ipc/Bus.h"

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
bool Read(sdbus::Message& m, const std::string& signature, Values& out) {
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

class SdExported : public Exported {
 public:
  explicit SdExported(std::unique_ptr<sdbus::IObject> object) : m_object(std::move(object)) {}
  ~SdExported() override { m_object->unregister(); }

 private:
  std::unique_ptr<sdbus::IObject> m_object;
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
      auto object = sdbus::createObject(*m_connection, path);
      for (auto& m : methods) {
        bool ok = false;
        SplitSignature(m.in, ok);
        if (!ok) return nullptr;
        SplitSignature(m.out, ok);
        if (!ok) return nullptr;
        object->registerMethod(
            interface, m.name, m.in, m.out,
            [in = m.in, out = m.out, handler = m.handler, admits = m.admits](sdbus::MethodCall call) {
              // Judged before the arguments are even read.
              if (admits && !admits(call.getSender()))
                throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", "caller");
              Values args;
              if (!Read(call, in, args))
                throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "arguments");
              Values results;
              try {
                results = handler(args);
              } catch (const CallRefused& r) {
                throw sdbus::Error("org.vexo.Error.Refused", r.message);
              }
              if (!Matches(results, out)) throw sdbus::Error("org.freedesktop.DBus.Error.Failed", "results");
              auto reply = call.createReply();
              for (const auto& v : results) Write(reply, v);
              reply.send();
            });
      }
      object->finishRegistration();
      StartLoop();
      return std::make_unique<SdExported>(std::move(object));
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

}  // namespace

std::unique_ptr<Bus> Bus::Session(const std::string& name) {
  try {
    auto connection = sdbus::createSessionBusConnection();
    if (!name.empty()) connection->requestName(name);
    return std::make_unique<SdBus>(std::move(connection));
  } catch (const sdbus::Error&) {
    return nullptr;
  }
}

}  // namespace vexo::ipc
