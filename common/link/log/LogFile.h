#pragma once
// The main log: "B%07d.Bad" files in its folder ("LogZarvoBad" for the console) under the base
// folder, which is the per-user data folder unless a test or a program gives another. Lines come
// from any thread; an error box goes through the installed error display, never from here.
#include <filesystem>
#include <string>

#include "common/link/log/NumberedLog.h"

class LogFile final : public vexo::NumberedLog {
 public:
  explicit LogFile(std::filesystem::path baseFolder, std::wstring folderName = L"LogZarvoBad",
                   std::uint64_t rollOverBytes = kRollOverBytes);
  LogFile();

  // The text with ": %d (0x%x) - %s" for the code (0xFFFFFFFF: the last error; 0: nothing) as one
  // line; shown as an error box as well when asked. Always true.
  bool PutErr(std::wstring_view text, std::uint32_t code = 0, bool show = false);
  // The text with " %02X" for each byte as one line; shown as well when asked. Always true.
  bool PutHex(std::wstring_view text, std::span<const std::uint8_t> bytes, bool show);
  using CBaseLog::PutHex;
};
