#pragma once
// Melvik's log: "Melvik_%07d.Log" files in a folder of their own, each line the local time as
// "%d.%m.%Y %H:%M.%S" directly followed by the text, in Windows-1251, written at once under a
// lock (no writer thread: a tool that ends abruptly keeps every line). A file past 999999 bytes
// rolls over to the next number and only the newest hundred before it stay; when a file cannot
// be opened the log stays closed for the rest of the run. Any thread may call Put. Keys and
// passwords are never handed to it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string_view>

#include "common/link/log/detail/NumberedFiles.h"

namespace vexo::nvram {

class CSocLog {
 public:
  static constexpr std::uint64_t kRollOverBytes = 999999;
  static constexpr int kFilesKept = 100;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Opens the newest file in the folder (made when missing); false when it cannot.
  bool Open(const std::filesystem::path& folder);
  void Put(std::wstring_view text);
  bool IsOpen() const;
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // "MelvikLogs" in the user's data folder.
  static std::filesystem::path DefaultFolder();

 private:
  mutable std::mutex m_lock;
  NumberedFiles m_files{{}, L'M', L".Log", L"Melvik_"};
  std::ofstream m_stream;
  int m_number = 0;
  bool m_closed = false;
  Clock m_clock = [] { return std::chrono::system_clock::now(); };
};

}  // namespace vexo::nvram
