// The message bus through sdbus-c++.
#include <sdbus-c++/sdbus-c++.h>
#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/ipc/Bus.h"

namespace vexo::ipc {
namespace {

// sdbus-c++ keeps the message's serial to itself: its raw message is a protected member, reached
// through a pointer to it taken in a derived class.
struct RawMessage : sdbus::Message {
  // msg_ is named through RawMessage, where protected access is allowed, yet the member pointer
  // belongs to sdbus::Message and so applies to any message. The pointer returned is borrowed from
  // m.
  static sd_bus_message* Of(sdbus::Message& m) { return static_cast<sd_bus_message*>(m.*(&RawMessage::msg_)); }
};

// The visit picks the stream operator by the type held, so the message's signature comes from the
// values themselves, not from a declared one. Callers check against a declaration first where it
// matters.
void Write(sdbus::Message& m, const Value& v) {
  std::visit([&](const auto& x) { m << x; }, v);
}

// x starts as zero or empty, so reading past the end gives a defined value; Read then discards the
// result by testing the message.
template <typename T>
Value ReadOne(sdbus::Message& m) {
  T x{};
  m >> x;
  return x;
}

// The values of the signature from the message; false when it holds something else.
bool Read(sdbus::Message& m, const std::string& signature, Values& out, bool whole = false) {
  // On failure out may already hold the values read before the mismatch, so callers use it only
  // when Read returns true.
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
        // Whatever matched no branch above is read as an array of unsigned integers. A kind newly
        // accepted by SplitSignature needs its own branch before this one.
        out.push_back(ReadOne<std::vector<std::uint32_t>>(m));
      }
      // Reading past the end clears the message's state without throwing, while a value of another
      // type throws. Both end as false: "us" read from a message holding one "u" stops here at its
      // second value.
      if (!m) return false;
    }
    if (whole) {
      // A signal is not checked against a declared signature: more values are another signal.
      std::string type, contents;
      // At the end of the message the type may be an empty string or a single NUL character, hence
      // the double test below. A "us" signal read as "u" still shows an "s" here and is turned
      // down.
      m.peekType(type, contents);
      if (!type.empty() && type[0] != '\0') return false;
    }
  } catch (const sdbus::Error&) {
    return false;
  }
  return true;
}

// Maps error names to the few outcomes callers tell apart. UnknownObject counts as NoService, so
// an object that has been unregistered looks the same as a missing server.
CallStatus StatusOf(const std::string& name) {
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      name == "org.freedesktop.DBus.Error.NameHasNoOwner" || name == "org.freedesktop.DBus.Error.NoReply" ||
      name == "org.freedesktop.DBus.Error.UnknownObject")
    return CallStatus::NoService;
  if (name == "org.freedesktop.DBus.Error.Timeout" || name == "org.freedesktop.DBus.Error.TimedOut")
    return CallStatus::TimedOut;
  // A lost connection or a timeout may come under a D-Bus name or as System.Error with the errno's
  // name; both forms give the same status. rfind with position 0 is a prefix test.
  if (name == "org.freedesktop.DBus.Error.Disconnected" || name.rfind("System.Error.ENOTCONN", 0) == 0 ||
      name.rfind("System.Error.ECONNRESET", 0) == 0)
    return CallStatus::Disconnected;
  if (name == "System.Error.ETIMEDOUT") return CallStatus::TimedOut;
  // Any other error is Refused, including the AccessDenied, InvalidArgs and org.vexo.Error.Refused
  // replies that ExportHere sends.
  return CallStatus::Refused;
}

// callMethod counts in microseconds: 200 ms becomes 200000. Zero stays zero, which sd-bus takes as
// its default timeout, not as no waiting.
std::uint64_t Micros(std::chrono::milliseconds t) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t).count());
}

// The caller's user id from the bus's credentials; one no user has when they cannot be had.
std::uint32_t UidOf(const sdbus::MethodCall& call) {
  // A failed lookup does not refuse the call by itself: admitsUser still runs, is given
  // 4294967295, and its verdict decides.
  try {
    return call.getCredsUid();
  } catch (const sdbus::Error&) {
    return 0xFFFFFFFFu;
  }
}

class SdBus;
// Keeps one subscription alive, through a proxy when the sender is named or a bare match slot when
// it is not. The bus must outlive it, since the destructor goes through m_bus.
class SdSubscription : public Exported {
 public:
  SdSubscription(SdBus& bus, std::unique_ptr<sdbus::IProxy> proxy, sdbus::Slot match = {})
      : m_bus(bus), m_proxy(std::move(proxy)), m_match(std::move(match)) {}
  // Defined after SdBus, because it needs the complete class.
  ~SdSubscription() override;

 private:
  SdBus& m_bus;
  std::unique_ptr<sdbus::IProxy> m_proxy;
  sdbus::Slot m_match;  // a signal heard from any sender
};

// An exported object and the answers on their way from other threads: the object's methods stay
// registered until the last of them is sent, since a reply reads the method's registration (a
// call may even end its own object).
class SdBus;
// Shared by the SdExported handle and the answering threads. Drop unregisters the object at once
// when no answer is under way; otherwise it only sets dropped, and the End that brings answering
// to zero does the work.
struct ObjectState {
  // A plain pointer, so the bus must outlive the handle, whose destructor reaches it through Drop.
  SdBus* bus = nullptr;
  std::mutex lock;
  std::unique_ptr<sdbus::IObject> object;
  int answering = 0;
  bool dropped = false;

  // Called on the loop thread before the answering thread starts, so that a Drop made by the
  // handler already finds the call counted.
  void Begin() {
    std::lock_guard g(lock);
    ++answering;
  }
  void End();
  void Drop();
  void Unregister();
};

class SdExported : public Exported {
 public:
  explicit SdExported(std::shared_ptr<ObjectState> state) : m_state(std::move(state)) {}
  ~SdExported() override { m_state->Drop(); }

 private:
  std::shared_ptr<ObjectState> m_state;
};

// The connection is used by its loop thread alone once the loop runs: answers, exports,
// subscriptions and signals from other threads are handed to it, since sd-bus is not thread-safe.
class SdBus : public Bus {
 public:
  explicit SdBus(std::unique_ptr<sdbus::IConnection> connection) : m_connection(std::move(connection)) {}
  // Stops the loop in order: let the answering threads finish, set the stop flag, wake the poll,
  // join. Answers still queued are sent by the loop's last pass, before the join returns.
  ~SdBus() override {
    // A bus that made only outgoing calls or sent only signals never started a loop, and has no
    // wake-up descriptor to close.
    if (!m_loop.joinable()) return;
    {
      // An answering thread uses the connection's tasks and wake-up to its last step.
      std::unique_lock lock(m_taskLock);
      m_answered.wait(lock, [this] { return m_answering == 0; });
      m_stop = true;
    }
    // The loop may be asleep in poll with no timeout and would not notice m_stop without this.
    Wake();
    m_loop.join();
    ::close(m_wake);
  }

  // Runs the task on the loop thread (at once when there is no loop, or on it); waits for it when
  // asked.
  void OnLoop(std::function<void()> task, bool wait) {
    {
      std::unique_lock lock(m_taskLock);
      // On the loop thread itself the task must run at once: queued and waited for, it would block
      // the only thread able to run it. With no loop, or a stopped one, nobody would take it from
      // the queue.
      if (m_loop.joinable() && !m_stop && std::this_thread::get_id() != m_loop.get_id()) {
        // Shared because std::function needs a copyable callable and a promise can only be moved.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        m_tasks.push_back([task = std::move(task), done] {
          task();
          done->set_value();
        });
        // The loop takes m_taskLock to fetch its tasks, so waiting with it held would never end.
        lock.unlock();
        Wake();
        // Waiting also lets a task capture the caller's locals by reference. A task passed with
        // wait false must own everything it uses.
        if (wait) future.wait();
        return;
      }
    }
    // Run outside the lock, since tasks such as ExportHere and SubscribeHere reach StartLoop,
    // which takes m_taskLock again.
    task();
  }

  std::string UniqueName() const override { return m_connection->getUniqueName(); }

  // False means either that nobody owns the name or that the question failed, for instance by
  // timing out.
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
    // The reply is read into a separate list and moved over only on Ok, so a reply that failed
    // halfway leaves no partial values in the result.
    Values values;
    auto r = Invoke(service, path, interface, method, in, timeout,
                    [&](sdbus::MethodReply& reply) { return Read(reply, out, values); });
    if (r.status == CallStatus::Ok) r.values = std::move(values);
    return r;
  }

  std::unique_ptr<Exported> Export(const std::string& path, const std::string& interface,
                                   std::vector<Method> methods) override {
    std::unique_ptr<Exported> result;
    // References are enough here because OnLoop waits for the task. The result is null when a
    // signature is unsupported or sdbus-c++ reports an error.
    OnLoop([&] { result = ExportHere(path, interface, std::move(methods)); }, true);
    return result;
  }

  std::unique_ptr<Exported> ExportHere(const std::string& path, const std::string& interface,
                                       std::vector<Method> methods) {
    try {
      auto state = std::make_shared<ObjectState>();
      state->bus = this;
      state->object = sdbus::createObject(*m_connection, path);
      auto& object = state->object;
      // The registered methods live inside the object that the state owns. A shared pointer in
      // them would form a cycle and keep the state alive for good.
      const std::weak_ptr<ObjectState> self = state;
      for (auto& m : methods) {
        bool ok = false;
        // Only the verdict is wanted. One bad signature abandons the whole object, including
        // methods already registered in this loop.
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
              // Each judge that is set must agree. A throw from this callback goes back to the
              // caller as an error reply, and the handler does not run.
              if (admitsUser && !admitsUser(call.getSender(), UidOf(call)))
                throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", "user");
              // Arguments and sender are copied out on the loop thread, so an answering thread can
              // run the handler without touching the message.
              Values args;
              if (!Read(call, in, args))
                throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "arguments");
              // The call's message is let go on the loop thread: its reference counts are not atomic.
              auto answer = [this, out, handler, handlerFrom, call, sender = call.getSender(),
                             args = std::move(args)](std::shared_ptr<ObjectState> ending) mutable {
                Values results;
                std::string error, text;
                try {
                  // handlerFrom takes precedence when both are set; handler is not told who calls.
                  results = handlerFrom ? handlerFrom(sender, args) : handler(args);
                  // Write sends whatever types the values hold, so results that differ from the
                  // declared signature are replaced by an error before a reply is built.
                  if (!Matches(results, out)) error = "org.freedesktop.DBus.Error.Failed", text = "results";
                } catch (const CallRefused& r) {
                  error = "org.vexo.Error.Refused", text = r.message;
                }
                // For a synchronous method this is already the loop thread and the reply goes out
                // at once. From an answering thread it is queued without waiting, so the task owns
                // all it needs.
                OnLoop(
                    [call = std::move(call), results = std::move(results), error, text,
                     ending = std::move(ending)] {
                      if (!error.empty()) {
                        call.createErrorReply(sdbus::Error(error, text)).send();
                      } else {
                        auto reply = call.createReply();
                        for (const auto& v : results) Write(reply, v);
                        reply.send();
                      }
                      // In the reply's own task: a call that ended its object finds the object
                      // gone for the next call its caller makes on hearing back.
                      if (ending) ending->End();
                    },
                    false);
              };
              // A synchronous handler runs on the loop thread and holds up everything else the
              // loop serves until it returns. No answer was counted, so there is no state to end.
              if (!async) {
                answer(nullptr);
                return;
              }
              auto keep = self.lock();
              if (!keep) throw sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", "gone");
              keep->Begin();
              // A thread of its own, never joined by the loop: a pool would join finished
              // threads on the loop thread, while their last steps may need the loop.
              bool queued = true;
              {
                // Counted before the thread exists, so the destructor cannot see zero while this
                // answer is about to start.
                std::lock_guard g(m_taskLock);
                ++m_answering;
              }
              try {
                std::thread([this, keep, answer = std::move(answer)]() mutable {
                  {
                    // Moved into this inner scope so that the answer and its captures are
                    // destroyed before the count falls. Once it reaches zero the bus may be taken
                    // down.
                    auto last = std::move(answer);
                    last(std::move(keep));
                  }
                  std::lock_guard g(m_taskLock);
                  // Notified with the lock held: the destructor cannot leave its wait, and go on
                  // to destroy the condition variable, until the lock is released.
                  if (--m_answering == 0) m_answered.notify_all();
                }).detach();
              } catch (const std::system_error&) {
                queued = false;
              }
              if (!queued) {
                {
                  std::lock_guard g(m_taskLock);
                  --m_answering;
                }
                // The thread's lambda was given a copy of keep, so this one is still valid and can
                // take back the Begin above.
                keep->End();
                throw sdbus::Error("org.freedesktop.DBus.Error.NoMemory", "thread");
              }
            });
      }
      // The methods are published before the loop starts, so on a fresh bus this thread still has
      // the connection to itself.
      object->finishRegistration();
      StartLoop();
      return std::make_unique<SdExported>(std::move(state));
    } catch (const sdbus::Error&) {
      return nullptr;
    }
  }

  bool Emit(const std::string& path, const std::string& interface, const std::string& signal,
            const Values& values, const std::string& destination) override {
    bool sent = false;
    OnLoop([&] { sent = EmitHere(path, interface, signal, values, destination); }, true);
    return sent;
  }

  std::uint32_t EmitNumbered(const std::string& path, const std::string& interface, const std::string& signal,
                             const Values& values) override {
    // Stays 0 when sending fails; D-Bus never gives a message the serial 0, so the caller can tell
    // the two apart.
    std::uint32_t serial = 0;
    OnLoop([&] { EmitHere(path, interface, signal, values, {}, &serial); }, true);
    return serial;
  }

  bool EmitHere(const std::string& path, const std::string& interface, const std::string& signal,
                const Values& values, const std::string& destination, std::uint32_t* serial = nullptr) {
    try {
      // The same lock as in Invoke: a signal waits until a call in progress has its reply or has
      // failed.
      std::lock_guard lock(m_callLock);
      // This object registers no methods; it serves only to build and send the signal from the
      // given path.
      auto object = sdbus::createObject(*m_connection, path);
      auto message = object->createSignal(interface, signal);
      if (!destination.empty()) message.setDestination(destination);
      for (const auto& v : values) Write(message, v);
      object->emitSignal(message);
      if (serial) {
        std::uint64_t cookie = 0;
        // sd-bus assigns the serial on sending, so it can be read only after emitSignal. The
        // cookie is 64 bits wide, the serial on the wire 32.
        if (sd_bus_message_get_cookie(RawMessage::Of(message), &cookie) >= 0) *serial = static_cast<std::uint32_t>(cookie);
      }
      return true;
    } catch (const sdbus::Error&) {
      return false;
    }
  }

  std::unique_ptr<Exported> Subscribe(const std::string& sender, const std::string& path,
                                      const std::string& interface, const std::string& signal,
                                      const std::string& signature, SignalHandler handler) override {
    std::unique_ptr<Exported> result;
    OnLoop([&] { result = SubscribeHere(sender, path, interface, signal, signature, std::move(handler)); }, true);
    return result;
  }

  std::unique_ptr<Exported> SubscribeHere(const std::string& sender, const std::string& path,
                                          const std::string& interface, const std::string& signal,
                                          const std::string& signature, SignalHandler handler) {
    // An unsupported signature is refused here, before anything is registered, instead of making
    // every later signal fail in Read.
    bool ok = false;
    SplitSignature(signature, ok);
    if (!ok) return nullptr;
    try {
      if (sender.empty()) {
        // A proxy needs its peer's name; a match rule without a sender hears everyone.
        const std::string rule =
            "type='signal',path='" + path + "',interface='" + interface + "',member='" + signal + "'";
        // The callback runs on the loop thread. The returned slot owns the match: resetting it, as
        // SdSubscription's destructor does, ends the listening.
        auto match = m_connection->addMatch(rule, [signature, handler](sdbus::Message& message) {
          Values values;
          if (Read(message, signature, values, true)) handler(values);
        });
        StartLoop();
        return std::make_unique<SdSubscription>(*this, nullptr, std::move(match));
      }
      auto proxy = sdbus::createProxy(*m_connection, sender, path);
      proxy->registerSignalHandler(interface, signal, [signature, handler](sdbus::Signal& message) {
        Values values;
        // Signals of another signature are dropped without a word to the handler, which can
        // therefore index the values it subscribed for.
        if (Read(message, signature, values, true)) handler(values);
      });
      proxy->finishRegistration();
      StartLoop();
      return std::make_unique<SdSubscription>(*this, std::move(proxy));
    } catch (const sdbus::Error&) {
      return nullptr;
    }
  }

 private:
  // Sends one call and blocks the calling thread for the reply; m_callLock lets one call through
  // at a time. The reader is a parameter so that NameHasOwner can take a boolean, a type Read does
  // not handle.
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
      // Success sets nothing and leaves the status CallResult starts with, which the callers
      // compare with Ok.
      if (!read(reply)) result.status = CallStatus::BadReply;
    } catch (const sdbus::Error& e) {
      result.status = StatusOf(e.getName());
      result.error = e.what();
    }
    return result;
  }

  void StartLoop() {
    std::lock_guard lock(m_taskLock);
    // Only the first export or subscription starts the thread. A loop that has stopped stays
    // joinable until the destructor, so it is not started again.
    if (m_loop.joinable()) return;
    // Created before the thread, which polls it. Non-blocking, so neither Wake nor the loop's read
    // can hang on it.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_loop = std::thread([this] { Loop(); });
  }

  void Wake() {
    const std::uint64_t one = 1;
    // The result can be ignored: the write would fail only with the counter full, and then the
    // descriptor is readable anyway.
    [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
  }

  // Returns false once stopped.
  bool RunTasks() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(m_taskLock);
      if (m_stop) return false;
      // Swapped out so the tasks run without the lock, which they may take themselves through
      // OnLoop or StartLoop. Tasks queued meanwhile wait for the next round.
      tasks.swap(m_tasks);
    }
    for (auto& t : tasks) t();
    return true;
  }

  void Loop() {
    try {
      while (RunTasks()) {
        // True means something was handled and more may be waiting, so it goes round again, past
        // the queued tasks, before sleeping.
        if (m_connection->processPendingRequest()) continue;
        const auto data = m_connection->getEventLoopPollData();
        const auto relative = data.getRelativeTimeout();
        // Rounded up from microseconds: 1 becomes 1 ms and 1500 become 2. Rounding down would give
        // 0 and spin until the deadline. Without a deadline, -1 sleeps until the bus or Wake
        // stirs.
        const int ms = relative ? static_cast<int>((relative->count() + 999) / 1000) : -1;
        pollfd fds[2] = {{data.fd, data.events, 0}, {m_wake, POLLIN, 0}};
        ::poll(fds, 2, ms);
        if (fds[1].revents & POLLIN) {
          std::uint64_t count;
          // The read resets the counter, so several wake-ups collapse into one round. A Wake that
          // came before poll left it above zero, so poll returned at once and no task was missed.
          [[maybe_unused]] const auto n = ::read(m_wake, &count, sizeof count);
        }
      }
    } catch (const sdbus::Error&) {
      // The connection is gone; calls on it fail from now on.
    }
    // Nobody waits for ever on a task the loop will not run.
    std::deque<std::function<void()>> left;
    {
      std::lock_guard lock(m_taskLock);
      // Set under the same lock as the swap: no task can slip into the queue afterwards, and later
      // OnLoop calls run theirs on the calling thread.
      m_stop = true;
      left.swap(m_tasks);
    }
    for (auto& t : left) t();
  }

  std::unique_ptr<sdbus::IConnection> m_connection;
  std::mutex m_callLock;
  // Guards m_tasks, m_answering and m_stop, and the moment m_loop is started.
  std::mutex m_taskLock;
  std::deque<std::function<void()>> m_tasks;
  std::condition_variable m_answered;
  // Answering threads across all of this bus's objects, unlike ObjectState's count, which covers
  // one object.
  int m_answering = 0;
  bool m_stop = false;
  int m_wake = -1;
  std::thread m_loop;
};

// Waits for the loop, so no handler of this subscription is running or can start once it returns,
// unless the handler itself is what destroys it.
SdSubscription::~SdSubscription() {
  m_bus.OnLoop(
      [this] {
        if (m_proxy) m_proxy->unregister();
        m_proxy.reset();
        m_match.reset();
      },
      true);
}

void ObjectState::Unregister() {
  // Gone on the loop thread too: the object's destruction touches the connection.
  bus->OnLoop(
      [this] {
        object->unregister();
        object.reset();
      },
      true);
}

void ObjectState::End() {
  std::unique_lock g(lock);
  if (--answering == 0 && dropped) {
    // Released first, because Unregister may wait for the loop thread, and the loop takes this
    // lock in Begin and End.
    g.unlock();
    Unregister();
  }
}

void ObjectState::Drop() {
  std::unique_lock g(lock);
  dropped = true;
  // When a call ends its own object its own answer is still counted, so this is skipped and the
  // handler returns without waiting for its reply.
  if (answering == 0) {
    g.unlock();
    Unregister();
  }
}

// An error in connecting or in taking the name gives null, and the connection is closed with it.
// No thread starts here; that waits for the first export or subscription.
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
