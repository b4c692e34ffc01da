#pragma once
// What Melvik's windows need of the road to the unit: the send path of its mode, the unit's
// device record and table of reported words, and the stop of its threads; and how a road is
// opened, from the switches or from the connection dialog. The links' threads post to the main
// dialog through a sink that exists before the dialog does. Qt-free.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "nvram/NvramSeams.h"
#include "platform/messages/MessageSink.h"

class CDev;
class CDevValues;

namespace vexo::nvram {

class CMelvikApp;

class IMelvikLink {
 public:
  virtual ~IMelvikLink() = default;
  virtual INvramSend& Sender() = 0;
  virtual CDev& Device() = 0;
  virtual CDevValues& Values() = 0;
  // Ends the road's threads and lets the unit go: the V7 sender and receiver, the console's tool
  // link, the communication component. Nothing is posted afterwards and what is sent is dropped;
  // a second call does nothing.
  virtual void Stop() = 0;
};

// An opened road, or why there is none (shown in a box).
struct MelvikRoad {
  std::unique_ptr<IMelvikLink> link;
  std::wstring error;
};

class IMelvikRoads {
 public:
  virtual ~IMelvikRoads() = default;
  // The road the switches chose (console, address, direct or cloud mode); its threads post to
  // `dialog`.
  virtual MelvikRoad Open(CMelvikApp& app, IMessageSink& dialog) = 0;
  // The connection dialog's roads, with the typed key as a pass phrase.
  virtual MelvikRoad OpenCloud(CMelvikApp& app, IMessageSink& dialog, std::int64_t ident,
                               const std::wstring& phrase) = 0;
  virtual MelvikRoad OpenDirect(CMelvikApp& app, IMessageSink& dialog, std::int64_t ident,
                                const std::wstring& ip, int port, const std::wstring& phrase) = 0;
};

// The main dialog as the links see it: posts go to the dialog once it is there and are dropped
// before and after. Any thread.
class MelvikDialogSink final : public IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    std::lock_guard lock(m_mutex);
    if (m_target) m_target->Post(message, wParam, lParam);
  }
  void SetTarget(IMessageSink* target) {
    std::lock_guard lock(m_mutex);
    m_target = target;
  }

 private:
  std::mutex m_mutex;
  IMessageSink* m_target = nullptr;
};

}  // namespace vexo::nvram
