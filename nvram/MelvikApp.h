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

#include "common/link/crypto/SystemKeys.h"
#include "common/link/dsp/ToolPortHost.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "nvram/MelvikLineInfo.h"
#include "nvram/MelvikTexts.h"
#include "nvram/NvramImage.h"
#include "nvram/NvramSeams.h"
#include "nvram/SocLog.h"
#include "platform/version/Version.h"

namespace vexo::nvram {

class CMelvikApp : public INvramLog {
 public:
  struct Setup {
    std::filesystem::path programDir;  // where "Pelmora" lies
    std::filesystem::path logFolder = CSocLog::DefaultFolder();
    ModuleVersion version = ProgramVersion();
    // A box with OK (the language file's complaints); the stop box that ends the start.
    std::function<void(const std::wstring&)> box, stopBox;
  };

  // False when the start-up ends here (after the stop box); the road is in m_start.
  bool InitInstance(const std::vector<std::wstring>& args, std::istream& input, const Setup& setup);
  void ExitInstance();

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
};

// The language file "Pelmora" beside the program: taken when its version's major and minor are
// not lower than the program's; false, with the reason in a box, when it is not.
bool LoadPelmora(const std::filesystem::path& file, const ModuleVersion& program,
                 const std::function<void(const std::wstring&)>& box);

}  // namespace vexo::nvram
