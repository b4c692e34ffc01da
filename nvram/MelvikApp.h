#pragma once
// Melvik's application without its window: the start-up up to the choice of the road to the
// unit (language file, log, guest key, command line with its secrets and the console's key from
// the tool's input, the road), the end, and what every part of the tool asks of it (texts, the
// title, the log). The link object and the window come after it. GUI thread, except the log.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include <memory>
#include <mutex>

#include "common/link/crypto/LinkKey.h"
#include "common/link/crypto/SystemKeys.h"
#include "common/link/dsp/ToolPortHost.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "nvram/MelvikLineInfo.h"
#include "nvram/MelvikPult.h"
#include "nvram/MelvikTexts.h"
#include "nvram/MelvikV7.h"
#include "nvram/NvramImage.h"
#include "nvram/NvramSeams.h"
#include "nvram/SocLog.h"
#include "platform/messages/MessageSink.h"
#include "platform/net/SockAddr.h"
#include "platform/version/Version.h"

namespace vexo::nvram {

// The main dialog as the links post to it: the dialog sets itself as the target while it exists.
// What comes before it waits for it; what comes after it is dropped. Any thread.
class DialogPost : public IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
  // The dialog's own sink from now on, the waiting posts first; null: the dialog is gone.
  void SetTarget(IMessageSink* target);

 private:
  struct Held {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  std::mutex m_mutex;
  IMessageSink* m_target = nullptr;
  bool m_gone = false;
  std::vector<Held> m_held;
};

class CMelvikApp : public INvramLog {
 public:
  struct Setup {
    std::filesystem::path programDir;  // where "Pelmora" lies
    std::filesystem::path logFolder = CSocLog::DefaultFolder();
    ModuleVersion version = ProgramVersion();
    // A box with OK (the language file's complaints); the stop box that ends the start.
    std::function<void(const std::wstring&)> box, stopBox;
  };

  // What the roads need of the program around them.
  struct Roads {
    CMelvikPult::CommFactory comm;  // empty: the component on the session bus
    // The cloud host's addresses with the relay's port, in the resolver's order; ErrorXML when the
    // lookup fails. Empty: the resolver.
    std::function<std::vector<SockAddrV4>(const std::wstring& host)> resolve;
    std::wstring cloudHost;  // empty: the machine hive's setting
    LinkReport report;       // the tool link's reports, which the window shows in a box
    // A box with OK, and the stop box that ends the start.
    std::function<void(const std::wstring&)> box, stopBox;
  };

  // False when the start-up ends here (after the stop box); the road is in m_start.
  bool InitInstance(const std::vector<std::wstring>& args, std::istream& input, const Setup& setup);
  // The link object made with the start's address, once, and the roads' needs kept.
  void MakeLinkObject(const Roads& roads);
  // The start's second half: the link object made and, by the road, connected or set up and
  // started. False when the start ends (after the box that says why). The dialog road leaves the
  // link to the connection dialog (SetupDirect, SetupCloud).
  bool StartRoad(const Roads& roads);
  // The direct and cloud roads' set-up, receiver and sender started; false after a box when
  // the identifier is refused, the cloud cannot be found or the link cannot start.
  bool SetupDirect(std::int64_t ident, const SockAddrV4& unit, const CLinkKey& linkKey);
  bool SetupCloud(std::int64_t ident, const CLinkKey& unitKey);
  // The cloud host's addresses into m_cloudAddresses (index 0); on failure a box with the
  // resolver's text and the list left empty.
  bool ResolveCloudHost();
  // The link stopped: the V7 sender and receiver, the component or the tool link.
  void StopRoad();
  void ExitInstance();
  // The direct road's unit from its address text and port.
  static SockAddrV4 DirectAddress(const std::wstring& ip, int port);

  void Put(const std::wstring& line) override { m_log.Put(line); }
  std::wstring GetResString(std::uint32_t id) { return ::vexo::nvram::GetResString(id, this); }
  std::wstring GetTitleText() const { return MelvikTitleText(m_start.mode, m_line); }
  static std::wstring ImageToText(const NvramImage& image) { return nvram::ImageToText(image); }
  static std::wstring ImageDiffText(const NvramImage& a, const NvramImage& b) {
    return nvram::ImageDiffText(a, b);
  }

  CSocLog m_log;
  CLockedQueue<CPackLU> m_queue;  // the received packets
  MelvikLine m_line;
  MelvikStart m_start;
  std::int32_t m_access = 0;  // 0 password, 1 view only, 2 and others writing
  LinkKeyBytes m_guestKey{};
  std::optional<ToolKey> m_toolKey;  // console road only
  std::wstring m_unitText;
  // A drop-down list of the byte page is open: the main window leaves the wheel to it.
  bool m_bComboListOpen = false;
  // -1 the connection dialog was cancelled, 0 console or address road, 1 cloud, 2 direct.
  int m_linkMode = 0;
  std::vector<SockAddrV4> m_cloudAddresses;
  std::size_t m_cloudIndex = 0;
  // The links post here; the dialog sets itself as the target.
  DialogPost m_dialog;
  std::unique_ptr<CMelvikPult> m_pult;
  std::unique_ptr<MelvikV7Link> m_v7;
  // The road's send of one NVRAM message, for the procedure.
  std::unique_ptr<INvramSend> m_send;

 private:
  bool Fail(const std::wstring& text, bool stop);
  // The set-up V7 link started and its send made, in link mode 1 or 2; false after the stop box.
  bool StartV7(int linkMode);
  Roads m_roads;
};

// The language file "Pelmora" beside the program: taken when its version's major and minor are
// not lower than the program's; false, with the reason in a box, when it is not.
bool LoadPelmora(const std::filesystem::path& file, const ModuleVersion& program,
                 const std::function<void(const std::wstring&)>& box);

}  // namespace vexo::nvram
