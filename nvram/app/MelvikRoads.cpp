#include "nvram/app/MelvikProgram.h"

namespace vexo::nvram {

namespace {

// The link object is not part of this build yet: every road is refused as a connection that
// failed, so the program says so instead of waiting on a unit it cannot reach.
class NoRoads final : public IMelvikRoads {
 public:
  MelvikRoad Open(CMelvikApp&, IMessageSink&) override { return Refused(); }
  MelvikRoad OpenCloud(CMelvikApp&, IMessageSink&, std::int64_t, const std::wstring&) override { return Refused(); }
  MelvikRoad OpenDirect(CMelvikApp&, IMessageSink&, std::int64_t, const std::wstring&, int,
                        const std::wstring&) override {
    return Refused();
  }

 private:
  static MelvikRoad Refused() { return {nullptr, L"Подключение не удалось"}; }
};

}  // namespace

std::unique_ptr<IMelvikRoads> MelvikRoads() { return std::make_unique<NoRoads>(); }

}  // namespace vexo::nvram
