#pragma once
// The outside notification component that a batch run tells of its failure: the program's name
// and the error text. The component is optional: missing or failing, it changes nothing of the
// run. Any thread; the calls are serialised.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace flasmo {

// One connection to the component.
class INotifyComponent {
 public:
  virtual ~INotifyComponent() = default;
  // The component's second method: (program, message, 0, 0); true on its S_OK.
  virtual bool Notify(const std::wstring& program, const std::wstring& message) = 0;
};

// Makes a connection; nullptr when the component cannot be reached.
class INotifyFactory {
 public:
  virtual ~INotifyFactory() = default;
  virtual std::unique_ptr<INotifyComponent> Create() = 0;
};

class CNotifyService {
 public:
  // Without a factory every call fails quietly.
  explicit CNotifyService(INotifyFactory* factory) : m_factory(factory) {}

  // Both texts absent: the connection is released, true. Otherwise made when there is none and
  // called; a failed call is tried once more on a new connection. True when the last call
  // succeeded.
  bool NotifyService(const std::optional<std::wstring>& program, const std::optional<std::wstring>& text);

 private:
  std::mutex m_lock;
  INotifyFactory* m_factory;
  std::unique_ptr<INotifyComponent> m_component;
};

// The component on the session bus (org.vexo.Notify); its Create gives nullptr without a bus or
// with nobody owning the name.
std::unique_ptr<INotifyFactory> SessionBusNotifyFactory();

inline constexpr char kNotifyName[] = "org.vexo.Notify";
inline constexpr char kNotifyPath[] = "/org/vexo/Notify";
inline constexpr char kNotifyInterface[] = "org.vexo.INotify";
inline constexpr char kNotifyMethod[] = "Notify";  // (s program, s message, i, i) -> u HRESULT

}  // namespace flasmo
