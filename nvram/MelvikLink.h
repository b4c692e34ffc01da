#pragma once
// What Melvik's windows need of the road to the unit: the send path of its mode, the unit's
// device record and table of reported words, and the stop of its threads; and how a road is
// opened, from the switches or from the connection dialog. The links' threads post to the main
// dialog through the application's DialogPost, which exists before the dialog does. Qt-free.
#include <cstdint>
#include <memory>
#include <string>

#include "nvram/NvramSeams.h"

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

// Each gives the opened road, or none after the box that said why.
class IMelvikRoads {
 public:
  virtual ~IMelvikRoads() = default;
  // The road the switches chose (console, address, direct or cloud mode).
  virtual std::unique_ptr<IMelvikLink> Open(CMelvikApp& app) = 0;
  // The connection dialog's roads, with the typed key as a pass phrase.
  virtual std::unique_ptr<IMelvikLink> OpenCloud(CMelvikApp& app, std::int64_t ident,
                                                 const std::wstring& phrase) = 0;
  virtual std::unique_ptr<IMelvikLink> OpenDirect(CMelvikApp& app, std::int64_t ident, const std::wstring& ip,
                                                  int port, const std::wstring& phrase) = 0;
};

}  // namespace vexo::nvram
