/*
 * Builds the console's services in dependency order: both logs on one data folder, the locks on
 * the main log, the journal and event queue on the locks.
 */
#include "console/shell/ZarvoApp.h"

#include "platform/paths/Paths.h"

namespace {

std::filesystem::path DataFolder(const std::filesystem::path& given) {
  return given.empty() ? vexo::UserDataDir() : given;
}

}  // namespace

CZarvoApp::CZarvoApp(Options options)
    : m_log(DataFolder(options.dataFolder)),
      m_remLog(DataFolder(options.dataFolder)),
      m_locks(m_log, std::move(options.timing)),
      m_jourFile(m_locks, nullptr, [this] { return m_journalPaused.load(); }),
      m_inpEventQueue(m_locks) {}
