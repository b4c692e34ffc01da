#pragma once
// Where link code posts window messages for a window or the GUI thread. The numbers are the
// system's own (0x8016 frames received, 0x8017 sending fails, ...). Post is called from link,
// pool and GUI threads alike: an implementation must be thread-safe, must not block for long and
// must never call back into the poster; the message is handled later on the receiver's thread
// (the GUI posts a Qt event). Posting to a receiver that is gone is the implementation's to drop.
#include <cstdint>

namespace vexo {

class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  virtual void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

}  // namespace vexo
