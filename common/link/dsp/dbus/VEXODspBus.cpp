#include "common/link/dsp/dbus/VEXODspBus.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "common/link/dsp/dbus/detail/SinkMethods.h"
#include "common/link/errors/RepeatLines.h"
#include "platform/ipc/Bus.h"
#include "platform/time/LinkClock.h"
#include "platform/text/Text.h"

using vexo::E_INVALIDARG;
using vexo::FAILED;
using vexo::HRESULT;
using vexo::S_OK;

namespace {

using vexo::ipc::Value;
using vexo::ipc::Values;
namespace dsp = vexo::dsp;

std::uint32_t U(const Value& v) { return std::get<std::uint32_t>(v); }
double D(const Value& v) { return std::get<double>(v); }
std::wstring S(const Value& v) { return vexo::FromUtf8(std::get<std::string>(v)); }
vexo::Bytes AY(const Value& v) { return std::get<std::vector<std::uint8_t>>(v); }
Value Text(const std::wstring& s) { return vexo::ToUtf8(s); }

}  // namespace

HRESULT vexo::dsp::FromBusStatus(vexo::ipc::CallStatus status) {
  switch (status) {
    case vexo::ipc::CallStatus::Ok:
      return S_OK;
    case vexo::ipc::CallStatus::TimedOut:
      return dsp::kTimedOut;
    case vexo::ipc::CallStatus::NoService:
    case vexo::ipc::CallStatus::Disconnected:
      return dsp::kLostServer;
    case vexo::ipc::CallStatus::Refused:
    case vexo::ipc::CallStatus::BadReply:
      break;
  }
  return dsp::kBadAnswer;
}

std::optional<std::string> vexo::dsp::NameOwner(vexo::ipc::Bus& bus, const std::string& name,
                                                std::chrono::milliseconds timeout) {
  const auto owner = bus.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "GetNameOwner", {name}, "s", timeout);
  if (owner.status != vexo::ipc::CallStatus::Ok || owner.values.size() != 1) return std::nullopt;
  return std::get<std::string>(owner.values[0]);
}

namespace {

// The refusals of a sink's forged calls, through the receivers' repetition filter: the first of a
// method and caller at once, then one line a second with the count while they keep coming, and
// what was counted when the sink goes. A flood of forged calls must not flood the main log.
class RefusalLog {
 public:
  explicit RefusalLog(DspBusLog log) : m_log(std::move(log)) {}
  ~RefusalLog() {
    for (const auto& line : m_lines.Drain()) m_log(line);
  }
  void Refused(std::uint32_t method, const std::string& caller, const std::wstring& text) {
    const std::uint32_t now = m_clock.TickMs();
    for (const auto& line : m_lines.Due(now)) m_log(line);
    if (m_lines.Admit(method, std::hash<std::string>{}(caller), text, now)) m_log(text);
  }

 private:
  DspBusLog m_log;
  vexo::LinkClock m_clock;
  vexo::RepeatLines m_lines;
};

}  // namespace

// The sink's methods as the server calls them. Any program of the user could call them on the
// bus, so only the server's own connection, `server`, is admitted; another caller is refused and
// logged, and nothing it sent is journaled or handed on.
std::vector<vexo::ipc::Method> vexo::dsp::detail::SinkMethods(const std::shared_ptr<IVEXODspReceive>& sink,
                                                              const std::string& server,
                                                              const DspBusLog& log) {
  auto sig = [](std::string_view name) { return *dsp::FindMethod(dsp::kSinkMethods, name); };
  const auto refusals = log ? std::make_shared<RefusalLog>(log) : nullptr;
  std::uint32_t kind = 0;
  auto method = [&](std::string_view name, vexo::ipc::Handler h) {
    const auto m = sig(name);
    auto admits = [server, refusals, kind = kind++,
                   name = std::wstring(m.name.begin(), m.name.end())](const std::string& sender) {
      if (sender == server) return true;
      if (refusals)
        refusals->Refused(kind, sender,
                          L"VEXODspReceive::" + name + L" refused: caller " + vexo::FromUtf8(sender) +
                              L" is not the server " + vexo::FromUtf8(server));
      return false;
    };
    return vexo::ipc::Method{std::string(m.name), std::string(m.in), std::string(m.out), std::move(h),
                             std::move(admits)};
  };
  auto hr = [](HRESULT r) { return Values{std::int32_t{r}}; };
  return {
      method("Packet", [sink, hr](const Values& a) { return hr(sink->Packet(U(a[0]), U(a[1]), AY(a[2]))); }),
      method("Event",
             [sink, hr](const Values& a) {
               const vexo::EventFields f{U(a[4]), U(a[5]), U(a[6]), U(a[7]), U(a[8])};
               return hr(sink->Event(std::get<std::int64_t>(a[0]), U(a[1]), D(a[2]), AY(a[3]), f, S(a[9]),
                                     U(a[10])));
             }),
      method("ToolData", [sink, hr](const Values& a) { return hr(sink->ToolData(U(a[0]), AY(a[1]))); }),
      method("Method6", [sink, hr](const Values& a) { return hr(sink->Method6(U(a[0]), U(a[1]), U(a[2]))); }),
      method("Method7",
             [sink, hr](const Values& a) {
               return hr(sink->Method7(U(a[0]), U(a[1]), U(a[2]), U(a[3]), U(a[4]), U(a[5])));
             }),
  };
}

namespace {

class DspProxy : public IVEXODsp {
 public:
  DspProxy(std::unique_ptr<vexo::ipc::Bus> bus, std::string owner, std::chrono::milliseconds timeout,
           DspBusLog log)
      : m_bus(std::move(bus)), m_owner(std::move(owner)), m_timeout(timeout), m_log(std::move(log)) {}

  HRESULT GetUsers(std::wstring& users) override {
    Values o;
    const HRESULT hr = Invoke("GetUsers", {}, o);
    if (!o.empty()) users = S(o[0]);
    return hr;
  }
  HRESULT OnGGS(std::uint32_t lift, std::uint32_t point) override { return Invoke("OnGGS", {lift, point}); }
  HRESULT OffGGS(std::uint32_t lift) override { return Invoke("OffGGS", {lift}); }
  HRESULT Event(std::uint32_t lift, double time, const vexo::Bytes& faultBytes, const vexo::EventFields& f,
                const std::wstring& text) override {
    return Invoke("Event",
                  {lift, time, faultBytes, f.AuxByte, f.AuxNumber, f.Flags, f.Status, f.Class, Text(text)});
  }
  HRESULT Refresh() override { return Invoke("Refresh", {}); }
  HRESULT SubscripDial(std::uint32_t unit, std::uint32_t mode) override {
    return Invoke("SubscripDial", {unit, mode});
  }
  HRESULT GetStatusGroup(std::uint32_t group, std::uint32_t& status) override {
    Values o;
    const HRESULT hr = Invoke("GetStatusGroup", {group}, o);
    if (!o.empty()) status = U(o[0]);
    return hr;
  }
  HRESULT OpenScanState(std::uint32_t lift) override { return Invoke("OpenScanState", {lift}); }
  HRESULT NextState(std::uint32_t lift, std::uint32_t& value1, std::wstring& text,
                    std::uint32_t& value2) override {
    Values o;
    const HRESULT hr = Invoke("NextState", {lift}, o);
    if (!o.empty()) {
      value1 = U(o[0]);
      text = S(o[1]);
      value2 = U(o[2]);
    }
    return hr;
  }
  HRESULT CleanErr(std::uint32_t lift) override { return Invoke("CleanErr", {lift}); }
  HRESULT MngOutput(std::uint32_t lift, std::uint32_t output, const vexo::Bytes& bytes) override {
    return Invoke("MngOutput", {lift, output, bytes});
  }
  HRESULT GradOff(std::uint32_t lift) override { return Invoke("GradOff", {lift}); }
  HRESULT TestGGS(std::uint32_t lift) override { return Invoke("TestGGS", {lift}); }
  HRESULT Suspend(std::uint32_t lift) override { return Invoke("Suspend", {lift}); }
  HRESULT StateOpenLog(std::uint32_t& count, const OpenLog& s) override {
    Values o;
    const HRESULT hr =
        Invoke("StateOpenLog",
               {s.from, s.to, s.filters[0], s.filters[1], s.filters[2], s.filters[3], s.filters[4],
                s.filters[5], Text(s.texts[0]), Text(s.texts[1]), Text(s.texts[2])},
               o);
    if (!o.empty()) count = U(o[0]);
    return hr;
  }
  HRESULT EventLog(std::uint32_t index, LogRecord& r) override {
    Values o;
    const HRESULT hr = Invoke("EventLog", {index}, o);
    if (!o.empty()) {
      r.key = std::get<std::int64_t>(o[0]);
      r.lift = U(o[1]);
      r.date = D(o[2]);
      r.faultBytes = AY(o[3]);
      r.fields = {U(o[4]), U(o[5]), U(o[6]), U(o[7]), U(o[8])};
      r.text = S(o[9]);
    }
    return hr;
  }
  HRESULT CloseLog() override { return Invoke("CloseLog", {}); }
  HRESULT ParamStatist(std::uint32_t lift, double& date, double& value) override {
    Values o;
    const HRESULT hr = Invoke("ParamStatist", {lift}, o);
    if (!o.empty()) {
      date = D(o[0]);
      value = D(o[1]);
    }
    return hr;
  }
  HRESULT StateOpenStatist(std::uint32_t& count, std::uint32_t lift, double from, double to) override {
    return Count("StateOpenStatist", count, lift, from, to);
  }
  HRESULT GetStatDriv(std::uint32_t index, std::uint32_t& lift, StatDriv& out) override {
    Values o;
    const HRESULT hr = Invoke("GetStatDriv", {index, lift}, o);
    if (!o.empty()) {
      lift = U(o[0]);
      out.value = U(o[1]);
      out.date = D(o[2]);
      for (std::size_t i = 0; i < 4; ++i) out.values[i] = U(o[3 + i]);
    }
    return hr;
  }
  HRESULT CloseStatDriv() override { return Invoke("CloseStatDriv", {}); }
  HRESULT StateOpenErr(std::uint32_t& count, std::uint32_t lift, double from, double to) override {
    return Count("StateOpenErr", count, lift, from, to);
  }
  HRESULT GetCheckPoint(std::uint32_t index, std::uint32_t& lift, CheckPoint& out) override {
    Values o;
    const HRESULT hr = Invoke("GetCheckPoint", {index, lift}, o);
    if (!o.empty()) {
      lift = U(o[0]);
      out.value1 = U(o[1]);
      out.value2 = U(o[2]);
      out.date = D(o[3]);
      out.bytes = AY(o[4]);
    }
    return hr;
  }
  HRESULT CloseCheckPoint() override { return Invoke("CloseCheckPoint", {}); }
  HRESULT SendMsg(std::uint32_t unit, std::uint32_t value, const vexo::Bytes& bytes) override {
    return Invoke("SendMsg", {unit, value, bytes});
  }
  HRESULT SubscripMsg(std::uint32_t unit, std::uint32_t on) override {
    return Invoke("SubscripMsg", {unit, on});
  }
  HRESULT GetPathGGS(std::wstring& path) override {
    Values o;
    const HRESULT hr = Invoke("GetPathGGS", {}, o);
    if (!o.empty()) path = S(o[0]);
    return hr;
  }
  HRESULT ChangeUser(const std::wstring& user, const std::wstring& password, std::uint32_t& value) override {
    Values o;
    const HRESULT hr = Invoke("ChangeUser", {Text(user), Text(password)}, o);
    if (!o.empty()) value = U(o[0]);
    return hr;
  }
  HRESULT SetStructAndUsers(const std::wstring& structure, const std::wstring& users) override {
    return Invoke("SetStructAndUsers", {Text(structure), Text(users)});
  }
  HRESULT StatLUNode(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                     std::array<std::uint32_t, 7>& out) override {
    Values o;
    const HRESULT hr = Invoke("StatLUNode", {a, b, c}, o);
    for (std::size_t i = 0; i < o.size(); ++i) out[i] = U(o[i]);
    return hr;
  }
  HRESULT RefreshLU(std::uint32_t lift) override { return Invoke("RefreshLU", {lift}); }
  HRESULT ReConnect(Connection& out) override {
    Values o;
    const HRESULT hr = Invoke("ReConnect", {}, o);
    if (!o.empty()) {
      out.structure = S(o[0]);
      out.rights = std::get<std::vector<std::uint32_t>>(o[1]);
      out.modeWord = U(o[2]);
      out.value = U(o[3]);
      out.structureId = U(o[4]);
    }
    return hr;
  }
  HRESULT Connect2(const std::wstring& program, const std::wstring& user, const std::wstring& password,
                   const std::wstring& profile, Connection& out) override {
    Values o;
    const HRESULT hr = Invoke("Connect2", {Text(program), Text(user), Text(password), Text(profile)}, o);
    if (!o.empty()) {
      out.value = U(o[0]);
      out.structure = S(o[1]);
      out.rights = std::get<std::vector<std::uint32_t>>(o[2]);
      out.modeWord = U(o[3]);
      out.liftCount = U(o[4]);
      out.structureId = U(o[5]);
    }
    return hr;
  }
  HRESULT SaveProfile(const std::wstring& number, const std::wstring& profile) override {
    return Invoke("SaveProfile", {Text(number), Text(profile)});
  }
  HRESULT StateCar(std::uint32_t lift, std::wstring& text, double& date1, double& date2) override {
    Values o;
    const HRESULT hr = Invoke("StateCar", {lift}, o);
    if (!o.empty()) {
      text = S(o[0]);
      date1 = D(o[1]);
      date2 = D(o[2]);
    }
    return hr;
  }

  HRESULT Advise(std::shared_ptr<IVEXODspReceive> sink, std::uint32_t& cookie) override {
    if (!sink) return E_INVALIDARG;
    std::lock_guard lock(m_sinkLock);
    if (!m_sinkBus) m_sinkBus = vexo::ipc::Bus::Session();
    if (!m_sinkBus) return dsp::kNoBus;
    const std::string path = dsp::kSinkPathPrefix + std::to_string(++m_nextSink);
    auto exported =
        m_sinkBus->Export(path, dsp::kSinkInterface, dsp::detail::SinkMethods(sink, m_owner, m_log));
    if (!exported) return dsp::kBadAnswer;
    Values o;
    const HRESULT hr = Invoke("Advise", {m_sinkBus->UniqueName(), path}, o);
    if (FAILED(hr) || o.empty()) return FAILED(hr) ? hr : dsp::kBadAnswer;
    cookie = U(o[0]);
    m_sinks[cookie] = std::move(exported);
    return hr;
  }
  HRESULT Unadvise(std::uint32_t cookie) override {
    const HRESULT hr = Invoke("Unadvise", {cookie});
    std::lock_guard lock(m_sinkLock);
    m_sinks.erase(cookie);
    return hr;
  }

 private:
  HRESULT Invoke(std::string_view name, const Values& in) {
    Values out;
    return Invoke(name, in, out);
  }
  // The server's HRESULT, with the outputs in `out` when the answer came (also on failure
  // results, whose outputs some callers copy); a transport failure leaves `out` empty.
  HRESULT Invoke(std::string_view name, const Values& in, Values& out) {
    const auto* m = dsp::FindMethod(dsp::kServerMethods, name);
    auto r = m_bus->Call(m_owner, dsp::kServerPath, dsp::kServerInterface, std::string(name), in,
                         std::string(m->out), m_timeout);
    if (r.status != vexo::ipc::CallStatus::Ok) return dsp::FromBusStatus(r.status);
    const HRESULT hr = std::get<std::int32_t>(r.values[0]);
    out.assign(r.values.begin() + 1, r.values.end());
    return hr;
  }
  HRESULT Count(std::string_view name, std::uint32_t& count, std::uint32_t lift, double from, double to) {
    Values o;
    const HRESULT hr = Invoke(name, {lift, from, to}, o);
    if (!o.empty()) count = U(o[0]);
    return hr;
  }

  std::unique_ptr<vexo::ipc::Bus> m_bus;  // calls only: the sinks have their own connection
  // The unique name of the server process the object was made on: like a server object, the
  // proxy is lost with that process and never talks to a successor that knows nothing of its
  // advised sinks. The one caller its sinks admit.
  std::string m_owner;
  std::chrono::milliseconds m_timeout;
  DspBusLog m_log;
  std::mutex m_sinkLock;
  std::unique_ptr<vexo::ipc::Bus> m_sinkBus;
  std::uint32_t m_nextSink = 0;
  std::map<std::uint32_t, std::unique_ptr<vexo::ipc::Exported>> m_sinks;
};

}  // namespace

HRESULT CoCreateVEXODsp(std::unique_ptr<IVEXODsp>& out, std::chrono::milliseconds timeout, DspBusLog log) {
  out.reset();
  auto bus = vexo::ipc::Bus::Session();
  if (!bus) return dsp::kNoBus;
  const auto owner = dsp::NameOwner(*bus, dsp::kServiceName, timeout);
  if (!owner) return dsp::kNoServer;
  out = std::make_unique<DspProxy>(std::move(bus), *owner, timeout, std::move(log));
  return S_OK;
}
