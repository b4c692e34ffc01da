#pragma once
// Calls between local programs over a message bus (the session bus DBUS_SESSION_BUS_ADDRESS names,
// the system bus or a bus at a given address): method calls with a time-out, objects that other
// programs call, and signals, sent to one connection or to all and heard by subscribers.
//
// Arguments and results are lists of a few kinds of values, matched against D-Bus signatures
// made of "i" (int32), "u" (uint32), "x" (int64), "d" (double), "s" (UTF-8 text), "ay" (bytes)
// and "au" (uint32 array). A Bus is one connection. Call may be used from several threads (the
// calls are serialised) and blocks until the answer or the time-out. Exported objects' handlers
// run on the connection's own dispatch thread, which starts with the first export; a program that
// both exports and calls uses two Bus objects, since the connection's dispatching is not shared
// with callers on other threads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vexo::ipc {

using Value = std::variant<std::int32_t, std::uint32_t, std::int64_t, double, std::string,
                           std::vector<std::uint8_t>, std::vector<std::uint32_t>>;
using Values = std::vector<Value>;

enum class CallStatus {
  Ok,
  NoService,     // nobody owns the name, or its owner went away before answering
  TimedOut,      // no answer within the time-out
  Disconnected,  // our own connection to the bus is gone
  Refused,       // the peer answered with an error
  BadReply,      // the answer did not match the expected signature
};

struct CallResult {
  CallStatus status = CallStatus::Ok;
  Values values;
  std::string error;  // the bus's or the peer's error name and text
};

// A handler answers its call with the output values (matching the method's output signature),
// or throws CallRefused to answer with an error.
struct CallRefused {
  std::string message;
};
using Handler = std::function<Values(const Values& in)>;
// Whether the caller, by its unique bus name (":1.42"), may make the call. One that may not gets
// org.freedesktop.DBus.Error.AccessDenied and its handler does not run.
using Admission = std::function<bool(const std::string& sender)>;
// The same, judged by the caller's user id as the bus vouches for it.
using UserAdmission = std::function<bool(const std::string& sender, std::uint32_t uid)>;
// A handler that needs to know who calls.
using SenderHandler = std::function<Values(const std::string& sender, const Values& in)>;
// Hears a signal's values.
using SignalHandler = std::function<void(const Values& values)>;

struct Method {
  std::string name;
  std::string in;   // signature of the arguments
  std::string out;  // signature of the results
  Handler handler;
  Admission admits = {};  // empty: any caller
  UserAdmission admitsUser = {};  // judged after `admits`; empty: any user
  SenderHandler handlerFrom = {};  // used in place of `handler` when set
  // The handler runs on a thread of its own and answers from there, so that a handler that waits
  // holds up neither the other calls nor the signals of the connection.
  bool async = false;
};

// An exported object; unexported when destroyed.
class Exported {
 public:
  virtual ~Exported() = default;
};

class Bus {
 public:
  // The session bus; nullptr when it cannot be reached. A name is requested when given.
  static std::unique_ptr<Bus> Session(const std::string& name = {});
  static std::unique_ptr<Bus> System(const std::string& name = {});
  // The bus listening at the address ("unix:path=…").
  static std::unique_ptr<Bus> AtAddress(const std::string& address, const std::string& name = {});
  virtual ~Bus() = default;

  virtual std::string UniqueName() const = 0;
  virtual bool NameHasOwner(const std::string& name, std::chrono::milliseconds timeout) = 0;
  // Results are read by `out`; anything else is BadReply.
  virtual CallResult Call(const std::string& service, const std::string& path, const std::string& interface,
                          const std::string& method, const Values& in, const std::string& out,
                          std::chrono::milliseconds timeout) = 0;
  // Exports the methods at the path; nullptr when the path is taken or a signature is unsupported.
  virtual std::unique_ptr<Exported> Export(const std::string& path, const std::string& interface,
                                           std::vector<Method> methods) = 0;
  // Sends a signal from the path, to the connection named by `destination` alone, or to every
  // subscriber when it is empty. False when it could not be sent or a value is unsupported.
  virtual bool Emit(const std::string& path, const std::string& interface, const std::string& signal,
                    const Values& values, const std::string& destination = {}) = 0;
  // Sends a signal from the path to every subscriber, as Emit does, and gives the serial number
  // the bus knows it by; 0 when it could not be sent.
  virtual std::uint32_t EmitNumbered(const std::string& path, const std::string& interface,
                                     const std::string& signal, const Values& values) = 0;
  // Hears the signal from the sender (a unique or well-known name; empty: any sender) at the path while the result
  // lives; signals whose values do not match the signature are dropped. The handler runs on the
  // connection's dispatch thread. nullptr when the subscription fails.
  virtual std::unique_ptr<Exported> Subscribe(const std::string& sender, const std::string& path,
                                              const std::string& interface, const std::string& signal,
                                              const std::string& signature, SignalHandler handler) = 0;
};

// Splits a signature into its single values ("uay" -> "u", "ay"); empty when unsupported.
std::vector<std::string> SplitSignature(const std::string& signature, bool& ok);
// Whether the values match the signature, kind by kind.
bool Matches(const Values& values, const std::string& signature);

}  // namespace vexo::ipc
