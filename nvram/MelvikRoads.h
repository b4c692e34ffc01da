#pragma once
// Melvik's roads to the unit over the application's link object and road functions: the
// switches' road through CMelvikApp::StartRoad, the connection dialog's through SetupCloud and
// SetupDirect with the typed pass phrase. The link each gives is the application's: the pult's
// device record and table, the mode's send, and a stop that ends the V7 or tool-link threads (or
// lets the component go) and drops every send after it. GUI thread, except the link's sends,
// which the burst thread makes too.
#include "nvram/MelvikApp.h"
#include "nvram/MelvikLink.h"

namespace vexo::nvram {

class CMelvikRoads final : public IMelvikRoads {
 public:
  explicit CMelvikRoads(CMelvikApp::Roads roads) : m_roads(std::move(roads)) {}

  std::unique_ptr<IMelvikLink> Open(CMelvikApp& app) override;
  std::unique_ptr<IMelvikLink> OpenCloud(CMelvikApp& app, std::int64_t ident, const std::wstring& phrase) override;
  std::unique_ptr<IMelvikLink> OpenDirect(CMelvikApp& app, std::int64_t ident, const std::wstring& ip, int port,
                                          const std::wstring& phrase) override;

 private:
  CMelvikApp::Roads m_roads;
};

}  // namespace vexo::nvram
