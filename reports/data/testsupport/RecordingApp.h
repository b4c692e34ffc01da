#pragma once
// The report client's log sink in tests: keeps every line and how many asked for a box, and
// registers itself as theSDBApp for its lifetime. Lines may come from several threads.
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "reports/data/SDBApp.h"

namespace reports_test {

class RecordingApp : public SDBApp {
 public:
  explicit RecordingApp(bool postgres) {
    m_bPostgreSQL = postgres;
    theSDBApp = this;
  }
  ~RecordingApp() override { theSDBApp = nullptr; }

  void Log(const std::wstring& text, bool show) override {
    std::function<void(const std::wstring&)> hook;
    {
      std::lock_guard hold(m_lock);
      m_lines.push_back(text);
      if (show) ++m_boxes;
      hook = m_onLine;
    }
    if (hook) hook(text);
  }
  void LogError(const std::wstring& text, std::int32_t, bool show) override { Log(text, show); }

  std::vector<std::wstring> Lines() const {
    std::lock_guard hold(m_lock);
    return m_lines;
  }
  int Boxes() const {
    std::lock_guard hold(m_lock);
    return m_boxes;
  }
  bool Has(const std::wstring& line) const {
    std::lock_guard hold(m_lock);
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
  }
  // The lines that begin with the text.
  std::vector<std::wstring> Starting(const std::wstring& text) const {
    std::lock_guard hold(m_lock);
    std::vector<std::wstring> out;
    for (const auto& l : m_lines)
      if (l.rfind(text, 0) == 0) out.push_back(l);
    return out;
  }
  void Clear() {
    std::lock_guard hold(m_lock);
    m_lines.clear();
    m_boxes = 0;
  }
  // Called after each line is kept, outside the lock.
  void OnLine(std::function<void(const std::wstring&)> hook) {
    std::lock_guard hold(m_lock);
    m_onLine = std::move(hook);
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::wstring> m_lines;
  int m_boxes = 0;
  std::function<void(const std::wstring&)> m_onLine;
};

}  // namespace reports_test
