/*
 * Appends time-stamped lines to numbered files, flushing each one under the lock. Open picks the
 * file to go on with, and until it has succeeded Put drops its text. The size is checked before a
 * line is written, so a file can pass the limit by its last line.
 */
#include "nvram/SocLog.h"

#include <system_error>

#include "platform/paths/Paths.h"
#include "platform/text/Text.h"
#include "platform/time/LocalTime.h"

namespace vexo::nvram {

std::filesystem::path CSocLog::DefaultFolder() { return UserDataDir() / "MelvikLogs"; }

bool CSocLog::Open(const std::filesystem::path& folder) {
  std::lock_guard lock(m_lock);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  m_files.folder = folder;
  m_number = m_files.FindLast();
  m_closed = !m_files.Open(m_stream, m_number);
  return !m_closed;
}

bool CSocLog::IsOpen() const {
  std::lock_guard lock(m_lock);
  return m_stream.is_open();
}

void CSocLog::Put(std::wstring_view text) {
  std::lock_guard lock(m_lock);
  if (m_closed || !m_stream.is_open()) return;
  std::error_code ec;
  // On failure file_size returns its largest value and sets ec; the second test, evaluated after
  // it, keeps that from starting a new file.
  if (std::filesystem::file_size(m_files.PathOf(m_number), ec) > kRollOverBytes && !ec) {
    m_stream.close();
    // When file 250 is full this passes 150, and 251 is opened next.
    m_files.DeleteUpTo(m_number - kFilesKept);
    ++m_number;
    if (!m_files.Open(m_stream, m_number)) {
      m_closed = true;
      return;
    }
  }
  m_stream << FormatLocalTime(m_clock(), "%d.%m.%Y %H:%M.%S") << ToAnsi(text) << "\r\n";
  m_stream.flush();
}

}  // namespace vexo::nvram
