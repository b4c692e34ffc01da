#include "console/app/dialogs/GuiHandover.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vexo {

namespace {

// Nobody signals the abort flag, so the waiting worker looks at it this often.
constexpr auto kAbortLook = std::chrono::milliseconds(10);

// One hand-over. Shared, because an aborted worker leaves before the work runs.
struct Handover {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
};

}  // namespace

bool RunOnGuiThread(QObject& gui, std::function<void()> work, const std::atomic<bool>& abort) {
  if (QThread::currentThread() == gui.thread()) {
    work();
    return true;
  }
  auto call = std::make_shared<Handover>();
  QMetaObject::invokeMethod(
      &gui,
      [call, work = std::move(work)] {
        {
          const std::lock_guard hold(call->lock);
          if (call->abandoned) return;
        }
        work();
        {
          const std::lock_guard hold(call->lock);
          call->finished = true;
        }
        call->done.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock hold(call->lock);
  while (!call->finished) {
    if (abort.load()) {
      call->abandoned = true;
      return false;
    }
    call->done.wait_for(hold, kAbortLook);
  }
  return true;
}

}  // namespace vexo
