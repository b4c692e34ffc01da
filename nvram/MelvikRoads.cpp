/*
 * Opens a road to the unit through the application and wraps it as a link. Each opener lets the
 * application set up its road, and Opened then gives an AppLink if that succeeded and a sender
 * exists, else null. The link owns nothing of the road: it forwards to the application, which must
 * outlive it, and stops the road once, by Stop or on destruction.
 */
#include "nvram/MelvikRoads.h"

#include <mutex>

namespace vexo::nvram {

namespace {

class AppLink final : public IMelvikLink, public INvramSend {
 public:
  explicit AppLink(CMelvikApp& app) : m_app(app) {}
  ~AppLink() override { Stop(); }

  INvramSend& Sender() override { return *this; }
  CDev& Device() override { return m_app.m_pult->Device(); }
  CDevValues& Values() override { return m_app.m_pult->Values(); }
  void Stop() override {
    // Waits for a send that is still running on another thread.
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    // Set before StopRoad, so a Stop or Send that re-enters on this thread during the shutdown
    // does nothing.
    m_stopped = true;
    m_app.StopRoad();
  }
  void Send(std::uint32_t subkind, std::span<const std::uint8_t> data) override {
    // Re-entrant: a box shown from a failed send runs the window's loop, whose exit stops the link.
    std::lock_guard lock(m_mutex);
    if (!m_stopped && m_app.m_send) m_app.m_send->Send(subkind, data);
  }

 private:
  CMelvikApp& m_app;
  std::recursive_mutex m_mutex;
  bool m_stopped = false;
};

std::unique_ptr<IMelvikLink> Opened(CMelvikApp& app, bool ok) {
  if (!ok || !app.m_send) return nullptr;
  return std::make_unique<AppLink>(app);
}

}  // namespace

std::unique_ptr<IMelvikLink> CMelvikRoads::Open(CMelvikApp& app) { return Opened(app, app.StartRoad(m_roads)); }

std::unique_ptr<IMelvikLink> CMelvikRoads::OpenCloud(CMelvikApp& app, std::int64_t ident,
                                                     const std::wstring& phrase) {
  app.MakeLinkObject(m_roads);
  return Opened(app, app.SetupCloud(ident, CLinkKey::FromPhrase(phrase)));
}

std::unique_ptr<IMelvikLink> CMelvikRoads::OpenDirect(CMelvikApp& app, std::int64_t ident, const std::wstring& ip,
                                                      int port, const std::wstring& phrase) {
  app.MakeLinkObject(m_roads);
  return Opened(app, app.SetupDirect(ident, CMelvikApp::DirectAddress(ip, port), CLinkKey::FromPhrase(phrase)));
}

}  // namespace vexo::nvram
