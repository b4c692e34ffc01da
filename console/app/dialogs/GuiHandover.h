#pragma once
// Work that a worker hands to the GUI thread (a question box, a modal dialog) and waits for. The
// worker's abort flag ends the wait at once: a window already shown stays for the operator and
// what it gives goes nowhere; work not yet begun is dropped. Called on the GUI thread, the work
// runs at once.
#include <QObject>

#include <atomic>
#include <functional>

namespace vexo {

// False when the abort ended the wait before the work finished.
bool RunOnGuiThread(QObject& gui, std::function<void()> work, const std::atomic<bool>& abort);

}  // namespace vexo
