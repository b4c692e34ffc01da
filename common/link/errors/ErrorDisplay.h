#pragma once
// Where the link library shows an error text to the user. The library never opens a window: a GUI
// installs a display at start and takes the text to its own thread (post, never show from the
// caller's thread, which may be a pool or link thread). Without a display, showing does nothing,
// so headless programs and tests only log.
#include <functional>
#include <string>

namespace vexo {

// Shows a text as an error box with the stop icon and no parent window. Called on any thread.
using ErrorDisplay = std::function<void(const std::wstring& text)>;

// Installs (or with an empty function removes) the process's display. Any thread.
void SetErrorDisplay(ErrorDisplay display);
// Hands the text to the installed display, if any.
void ShowError(const std::wstring& text);

}  // namespace vexo
