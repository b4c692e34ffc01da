#include "tools/firmware/BatchExit.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "platform/text/Format.h"
#include "tools/common/ToolApp.h"

namespace flasmo {

void CBatchExit::SetStopLink(std::function<void()> stop) {
  std::lock_guard lock(m_stopLock);
  m_stopLink = std::move(stop);
}

std::wstring CBatchExit::Prefix() const { return vexo::Format(L"%d.%d ", m_unit, m_d); }

void CBatchExit::ExitWithError(const std::wstring& text, const std::wstring& dump) {
  m_once.lock();  // never unlocked: the process ends under it
  m_app.Log(dump.empty() ? text : Prefix() + text + dump);
  m_notify.NotifyService(std::wstring(L"Flasmo"), text);
  m_notify.NotifyService(std::nullopt, std::nullopt);
  m_once.unlock();
  Exit(2, vexo::Format(L"%d.%d stop with an error, exitcode=2", m_unit, m_d));
}

void CBatchExit::Exit(int code, const std::wstring& line) {
  m_once.lock();
  m_app.Log(line);
  std::function<void()> stop;
  {
    std::lock_guard lock(m_stopLock);
    stop = m_stopLink;
  }
  if (stop) {
    // On its own thread: the caller may be a link thread, which a stop would wait for.
    // A stop still running after that is left to the process's end.
    auto done = std::make_shared<std::promise<void>>();
    auto stopped = done->get_future();
    std::thread([stop, done] {
      stop();
      done->set_value();
    }).detach();
    stopped.wait_for(std::chrono::seconds(5));
  }
  if (m_app.m_mainLog) m_app.m_mainLog->WaitDrained(std::chrono::seconds(2));
  std::_Exit(code);
}

}  // namespace flasmo
