#pragma once
// The update parameters dialog's rules without its widgets: the hour's check, which controls
// are open for the values, and the save of the three values into the service's configuration.
// No Qt; GUI thread.
#include <optional>
#include <string>

#include "update/runner/NoviraApp.h"

namespace vexo::novira {

struct ParamValues {
  int hour = 0;
  bool manualOnly = false;
  bool disableUpdate = false;
};

// The hour of the edit: the value, or the validation's message ("Введите целое число." or
// "Введите целое число от 0 до 23.").
struct HourCheck {
  std::optional<int> hour;
  std::wstring message;
};
HourCheck CheckHour(const std::wstring& text);

// The hour edit is open unless updates are off or the run is manual; the manual-only box unless
// updates are off.
inline bool HourOpen(const ParamValues& v) { return !v.disableUpdate && !v.manualOnly; }
inline bool ManualOpen(const ParamValues& v) { return !v.disableUpdate; }

// The values the runner's configuration holds.
ParamValues ConfiguredValues(CNoviraApp& app);
// Writes the values into the configuration (an empty description address and software name take
// the command line's) and sends it; the failure's text, already shown and noted, or none. The
// connection is let go either way.
std::optional<std::wstring> SaveParams(CNoviraApp& app, const ParamValues& values);

}  // namespace vexo::novira
