/*
 * Gives the base log its files: lines built here go through Put, while opening, finding and
 * deleting the numbered files is passed to m_files.
 */
#include "common/link/LogFile.h"

#include "common/link/ErrorDisplay.h"
#include "common/link/ErrorXML.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"

LogFile::LogFile(std::filesystem::path baseFolder, std::wstring folderName, std::uint64_t rollOverBytes)
    : CBaseLog(rollOverBytes),
      m_files{std::move(baseFolder) / vexo::ToUtf8(folderName), L'B', L".Bad"} {}

LogFile::LogFile() : LogFile(vexo::UserDataDir()) {}

// Stopped here because m_files is destroyed before the base class's destructor runs.
LogFile::~LogFile() { Stop(); }

bool LogFile::PutErr(std::wstring_view text, std::uint32_t code, bool show) {
  const std::wstring line = FormatWinError(text, code);
  Put(line);
  if (show) vexo::ShowError(line);
  return true;
}

bool LogFile::PutHex(std::wstring_view text, std::span<const std::uint8_t> bytes, bool show) {
  // The qualifier is needed: this method's own name hides the base's formatter.
  const std::wstring line = CBaseLog::PutHex(text, bytes);
  Put(line);
  if (show) vexo::ShowError(line);
  return true;
}

bool LogFile::Open(int number) { return m_files.Open(Stream(), number); }

void LogFile::DeleteOld(int number) { m_files.DeleteUpTo(number); }

int LogFile::FindLast() { return m_files.FindLast(); }
