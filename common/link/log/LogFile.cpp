/*
 * Builds the main log's error-code and byte-dump lines, queues them through Put and, when asked,
 * passes the same text, without the time stamp, to the error display.
 */
#include "common/link/log/LogFile.h"

#include "common/link/errors/ErrorDisplay.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"

LogFile::LogFile(std::filesystem::path baseFolder, std::wstring folderName, std::uint64_t rollOverBytes)
    : NumberedLog(std::move(baseFolder) / vexo::ToUtf8(folderName), L'B', L".Bad", rollOverBytes) {}

LogFile::LogFile() : LogFile(vexo::UserDataDir()) {}

bool LogFile::PutErr(std::wstring_view text, std::uint32_t code, bool show) {
  const std::wstring line = FormatWinError(text, code);
  Put(line);
  if (show) vexo::ShowError(line);
  return true;
}

bool LogFile::PutHex(std::wstring_view text, std::span<const std::uint8_t> bytes, bool show) {
  // The base version only formats: L"Rx" with 0A and FF becomes L"Rx 0A FF".
  const std::wstring line = CBaseLog::PutHex(text, bytes);
  Put(line);
  if (show) vexo::ShowError(line);
  return true;
}
