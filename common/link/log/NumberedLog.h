#pragma once
// A log over numbered files "<letter>%07d<ending>" in one folder: the file operations that the
// main log and the packet log share.
#include <filesystem>

#include "common/link/log/BaseLog.h"
#include "common/link/log/detail/NumberedFiles.h"

namespace vexo {

class NumberedLog : public CBaseLog {
 public:
  // The writer uses this level's files, so it ends here, before they go.
  ~NumberedLog() override { Stop(); }

  const std::filesystem::path& Folder() const { return m_files.folder; }

 protected:
  NumberedLog(std::filesystem::path folder, wchar_t letter, std::wstring_view ending,
              std::uint64_t rollOverBytes)
      : CBaseLog(rollOverBytes), m_files{std::move(folder), letter, ending} {}

  bool Open(int number) final { return m_files.Open(Stream(), number); }
  void DeleteOld(int number) final { m_files.DeleteUpTo(number); }
  int FindLast() final { return m_files.FindLast(); }

 private:
  NumberedFiles m_files;
};

}  // namespace vexo
