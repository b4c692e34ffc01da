#pragma once
// What the NVRAM image model and the read and write procedure need of the tool around them: the
// send path of the current link mode, the main dialog's controls and pages, and the tool's log.
// The model and the procedure call the view and the log on the GUI thread only; the send path is
// also called by the burst thread and must be thread-safe.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexo::nvram {

// One kind-58 message to the unit, sent at once by the mode's road.
class INvramSend {
 public:
  virtual ~INvramSend() = default;
  virtual void Send(std::uint32_t subkind, std::span<const std::uint8_t> data) = 0;
};

class INvramLog {
 public:
  virtual ~INvramLog() = default;
  virtual void Put(const std::wstring& line) = 0;
};

class INvramView {
 public:
  virtual ~INvramView() = default;
  // The byte page's label highlighting is repainted (no erase).
  virtual void InvalidateBytePage() = 0;
  // The table switch applied to the page controls.
  virtual void EnableTable(bool on) = 0;
  // SAVE, DEFAULT and TO_DEFAULT_VALUE.
  virtual void EnableButtons(bool save, bool reset, bool toDefault) = 0;
  // A modal box with OK, no icon and the tool's title.
  virtual void Box(const std::wstring& text) = 0;
  virtual void ShowProgressPage() = 0;
  virtual void Progress(int counter) = 0;
  // "Нет связи": the read got no answer.
  virtual void ShowNoLink() = 0;
  // The unit is no NVRAM unit or was not recognised (text 17092).
  virtual void ShowUnsupportedPage() = 0;
  // The unit's NVRAM system values are faulty.
  virtual void ShowNvramErrorPage() = 0;
  // The read is complete with usable data.
  virtual void BuildPages() = 0;
  // A write was read back: ok when the unit holds every byte sent, else the bytes that differ
  // (all that were sent when the unit did not answer).
  virtual void WriteChecked(bool ok, const std::vector<std::size_t>& differing) = 0;
};

}  // namespace vexo::nvram
