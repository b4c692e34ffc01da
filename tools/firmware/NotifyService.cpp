/*
 * Delivers a program name and message to a component on the session bus, connecting on the first
 * need and keeping the connection for later calls. CNotifyService owns the lock and the retry,
 * while BusFactory and BusNotify hide the bus behind the two interfaces.
 */
#include "tools/firmware/NotifyService.h"

#include "platform/ipc/Bus.h"
#include "platform/text/Text.h"

namespace flasmo {

bool CNotifyService::NotifyService(const std::optional<std::wstring>& program,
                                   const std::optional<std::wstring>& text) {
  std::lock_guard lock(m_lock);
  if (!program && !text) {
    m_component.reset();
    return true;
  }
  const auto call = [&] {
    if (!m_component && m_factory) m_component = m_factory->Create();
    return m_component && m_component->Notify(program.value_or(L""), text.value_or(L""));
  };
  if (call()) return true;
  // Without a component it was the connecting that failed, so there is no stale connection to
  // replace and no second try.
  if (!m_component) return false;
  m_component.reset();
  return call();
}

namespace {

using namespace std::chrono_literals;

class BusNotify final : public INotifyComponent {
 public:
  explicit BusNotify(std::unique_ptr<vexo::ipc::Bus> bus) : m_bus(std::move(bus)) {}
  bool Notify(const std::wstring& program, const std::wstring& message) override {
    const auto r = m_bus->Call(
        kNotifyName, kNotifyPath, kNotifyInterface, kNotifyMethod,
        {vexo::ToUtf8(program), vexo::ToUtf8(message), std::int32_t{0}, std::int32_t{0}}, "u", 5s);
    // The value is looked at only after an Ok status; 0 is S_OK.
    return r.status == vexo::ipc::CallStatus::Ok && std::get<std::uint32_t>(r.values.at(0)) == 0;
  }

 private:
  std::unique_ptr<vexo::ipc::Bus> m_bus;
};

class BusFactory final : public INotifyFactory {
 public:
  std::unique_ptr<INotifyComponent> Create() override {
    auto bus = vexo::ipc::Bus::Session();
    if (!bus || !bus->NameHasOwner(kNotifyName, 2s)) return nullptr;
    return std::make_unique<BusNotify>(std::move(bus));
  }
};

}  // namespace

std::unique_ptr<INotifyFactory> SessionBusNotifyFactory() { return std::make_unique<BusFactory>(); }

}  // namespace flasmo
