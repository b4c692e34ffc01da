/*
 * Carries the Comm interface over the session bus. CoCreateComm finds the service's current owner
 * and makes a proxy bound to it; the proxy's methods turn their arguments into bus values and go
 * through one Invoke. Packets and notices come back the other way, through sink objects that
 * Advise exports on a second connection and that accept calls from that same owner only.
 */
#include "common/link/comm/dbus/CommBus.h"

#include <map>
#include <mutex>
#include <string>

#include "common/link/dsp/dbus/DspBus.h"
#include "common/link/dsp/dbus/VEXODspBus.h"
#include "platform/ipc/Bus.h"
#include "platform/text/Text.h"

namespace {

using vexo::HRESULT;
using vexo::ipc::Value;
using vexo::ipc::Values;
namespace comm = vexo::comm;
namespace dsp = vexo::dsp;

vexo::ipc::Method Make(const char* const (&sig)[3], vexo::ipc::Handler handler, const std::string& owner) {
  // Any program of the user could call a sink on the bus: only the component's own connection
  // may hand it packets.
  return {sig[0], sig[1], sig[2], std::move(handler),
          [owner](const std::string& sender) { return sender == owner; }};
}

// Each handler holds its own shared pointer, so the sink lives at least as long as the handlers.
// The sink's result is sent back as the answer.
std::vector<vexo::ipc::Method> SinkMethods(const std::shared_ptr<ICommReceive>& sink,
                                           const std::string& owner) {
  return {
      Make(
          comm::kPacket,
          [sink](const Values& a) {
            const auto& bytes = std::get<std::vector<std::uint8_t>>(a[1]);
            return Values{std::int32_t{sink->Packet(std::get<std::uint32_t>(a[0]), bytes)}};
          },
          owner),
      Make(
          comm::kNotice,
          [sink](const Values& a) {
            return Values{std::int32_t{sink->Notice(std::get<std::uint32_t>(a[0]))}};
          },
          owner),
  };
}

class CommProxy : public ICommSend {
 public:
  CommProxy(std::unique_ptr<vexo::ipc::Bus> bus, std::string owner, std::chrono::milliseconds timeout)
      : m_bus(std::move(bus)), m_owner(std::move(owner)), m_timeout(timeout) {}

  HRESULT Connect(const std::wstring& client) override {
    return Invoke(comm::kConnect, {vexo::ToUtf8(client)});
  }
  HRESULT SendPack(std::uint32_t tag, std::uint8_t state, std::span<const std::uint8_t> bytes) override {
    // The state byte travels as a 32-bit value, and the bytes are copied into a vector for the
    // call.
    return Invoke(comm::kSendPack,
                  {tag, std::uint32_t{state}, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }
  HRESULT SendPackDirect(std::uint32_t tag, std::uint8_t state, std::span<const std::uint8_t> bytes) override {
    return Invoke(comm::kSendPackDirect,
                  {tag, std::uint32_t{state}, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }
  HRESULT Advise(std::shared_ptr<ICommReceive> sink, std::uint32_t& cookie) override {
    if (!sink) return vexo::E_INVALIDARG;
    std::lock_guard lock(m_sinkLock);
    // The sinks' connection is opened by the first Advise and shared by the later ones.
    if (!m_sinkBus) m_sinkBus = vexo::ipc::Bus::Session();
    if (!m_sinkBus) return dsp::kNoBus;
    // The number grows even when an attempt fails, so no two sinks of this proxy get the same
    // path.
    const std::string path = comm::kSinkPathPrefix + std::to_string(++m_nextSink);
    // Exported before the component hears of it, so that the path already answers if a packet
    // comes at once.
    auto exported = m_sinkBus->Export(path, comm::kSinkInterface, SinkMethods(sink, m_owner));
    if (!exported) return dsp::kBadAnswer;
    Values o;
    const HRESULT hr = Invoke(comm::kAdvise, {m_sinkBus->UniqueName(), path}, &o);
    // A success without a cookie counts as a bad answer, since the sink could never be unadvised.
    if (vexo::FAILED(hr) || o.empty()) return vexo::FAILED(hr) ? hr : dsp::kBadAnswer;
    cookie = std::get<std::uint32_t>(o[0]);
    m_sinks[cookie] = std::move(exported);
    return hr;
  }
  HRESULT Unadvise(std::uint32_t cookie) override {
    // The component is told first, while the sink object still stands. The entry is then erased
    // whatever the answer, so a lost component does not keep the sink held.
    const HRESULT hr = Invoke(comm::kUnadvise, {cookie});
    std::lock_guard lock(m_sinkLock);
    m_sinks.erase(cookie);
    return hr;
  }

 private:
  HRESULT Invoke(const char* const (&sig)[3], const Values& in, Values* out = nullptr) {
    // Addressed to the owner found at creation, not to the service name: after a restart of the
    // component the calls fail until a new proxy is made.
    auto r = m_bus->Call(m_owner, comm::kServerPath, comm::kServerInterface, sig[0], in, sig[2], m_timeout);
    if (r.status != vexo::ipc::CallStatus::Ok) return dsp::FromBusStatus(r.status);
    // The first value is the component's HRESULT; the rest are its results, so Advise finds the
    // cookie at index 0.
    if (out) out->assign(r.values.begin() + 1, r.values.end());
    return std::get<std::int32_t>(r.values[0]);
  }

  std::unique_ptr<vexo::ipc::Bus> m_bus;  // calls only: the sinks have a connection of their own
  // The process the object was made on; like a component's object, the proxy is lost with it.
  std::string m_owner;
  std::chrono::milliseconds m_timeout;
  std::mutex m_sinkLock;
  std::unique_ptr<vexo::ipc::Bus> m_sinkBus;
  std::uint32_t m_nextSink = 0;
  // Keyed by cookie. Declared after m_sinkBus so that the exported objects are destroyed before
  // their connection.
  std::map<std::uint32_t, std::unique_ptr<vexo::ipc::Exported>> m_sinks;
};

}  // namespace

HRESULT CoCreateComm(std::unique_ptr<ICommSend>& out, std::chrono::milliseconds timeout) {
  // Cleared first, so both failure returns leave the caller without an object.
  out.reset();
  auto bus = vexo::ipc::Bus::Session();
  if (!bus) return dsp::kNoBus;
  const auto owner = dsp::NameOwner(*bus, comm::kServiceName, timeout);
  if (!owner) return dsp::kNoServer;
  out = std::make_unique<CommProxy>(std::move(bus), *owner, timeout);
  return vexo::S_OK;
}
