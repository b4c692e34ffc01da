#include "common/link/errors/ErrorDisplay.h"

#include <memory>
#include <mutex>

namespace vexo {
namespace {

std::mutex g_mutex;
std::shared_ptr<const ErrorDisplay> g_display;

}  // namespace

void SetErrorDisplay(ErrorDisplay display) {
  auto next = display ? std::make_shared<const ErrorDisplay>(std::move(display)) : nullptr;
  std::lock_guard lock(g_mutex);
  g_display = std::move(next);
}

void ShowError(const std::wstring& text) {
  std::shared_ptr<const ErrorDisplay> display;
  {
    std::lock_guard lock(g_mutex);
    display = g_display;
  }
  // Called outside the lock so that a display may itself log or replace the display.
  if (display) (*display)(text);
}

}  // namespace vexo
