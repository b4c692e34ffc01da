#pragma once
// The update service's contract with its clients: the manager of one client's instance
// (`IRenovoMng`), the client's notification sink (`IRenovoReceive`), the notification codes and
// the names under which the service is found on the message bus. The same interfaces serve the
// service's own objects, the bus binding and the test fakes.
#include <cstdint>
#include <string>

namespace vexo::renovo {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
// The client's process is gone.
inline constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = static_cast<HRESULT>(0x800706BAu);

// NotifConstants
enum NotifConstants : std::uint32_t {
  nfComplete = 1,
  nfShutdown = 2,
  nfCopyFile = 3,
  nfReplaceFile = 4,
  nfErrorUpdate = 5,
  nfErrorLanguage = 6,
  nfCheckComplete = 7,
  nfRollbackComplete = 8,
  nfEraseComplete = 9,
};

class IRenovoReceive {
 public:
  virtual ~IRenovoReceive() = default;
  virtual HRESULT Notification(std::uint32_t Cod, std::uint32_t Option, const std::wstring& aDescription) = 0;
};

// Dates are OLE dates (days since 30 December 1899, the time as the fraction).
class IRenovoMng {
 public:
  virtual ~IRenovoMng() = default;
  virtual HRESULT Application(const std::wstring& szName) = 0;
  virtual HRESULT GetConfig(std::wstring& pszConfig) = 0;
  virtual HRESULT SetConfig(const std::wstring& szConfig) = 0;
  virtual HRESULT StartUpdate(const std::wstring& szDefineXML, const std::wstring& szRootPath) = 0;
  virtual HRESULT Glossan(const std::wstring& szLanguage, const std::wstring& szRootPath) = 0;
  virtual HRESULT StartCheck(const std::wstring& szDefineXML, const std::wstring& szRootPath) = 0;
  virtual HRESULT GetUpdates(const std::wstring& szRootPath, std::wstring& pszUpdates) = 0;
  virtual HRESULT RollbackUpdate(const std::wstring& szRootPath, double aDateUpdate) = 0;
  virtual HRESULT EraseUpdate(const std::wstring& szRootPath, double aDateUpdate) = 0;
};

// On the bus: the manager object makes instances ("CreateInstance" → the instance's path, the
// connection its notifications come from and the connection that answers its calls); an instance has the nine methods, each answering its
// HRESULT first, and "Release"; "Notification" (u Cod, u Option, s text) is a signal from the
// instance's path.
namespace bus {
inline constexpr char kName[] = "org.vexo.Renovo";
inline constexpr char kManagerPath[] = "/org/vexo/Renovo";
inline constexpr char kManagerInterface[] = "org.vexo.Renovo.Manager";
inline constexpr char kInstanceInterface[] = "org.vexo.Renovo.IRenovoMng";
inline constexpr char kReceiveInterface[] = "org.vexo.Renovo.IRenovoReceive";
inline constexpr char kInstancePathPrefix[] = "/org/vexo/Renovo/Instance";
}  // namespace bus

}  // namespace vexo::renovo
