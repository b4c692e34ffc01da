#pragma once
// The writer of a report's tagged data file for the print forms: UTF-16LE text after the mark
// FF FE, document fields "&N;" value, then records of "$N;" value ended by "@", break marks ">"
// on lines of their own. The file "LBT<hex>.tmp" is made in the user's private folder when the
// writer is built; Run closes it and starts Formex on it, which forms the report into
// "TBL<same hex>.tmp", shows it and deletes both. Without Run the file stays with what was
// written. One thread at a time (the document part on the GUI thread, the records on the report's
// worker, Run on the GUI thread after the worker ended); no lock.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/PrivateFiles.h"

class CReportData {
 public:
  // Makes the file and writes the mark. Never fails: without a file the writes do nothing and Run
  // gives false.
  CReportData();
  CReportData(const CReportData&) = delete;
  CReportData& operator=(const CReportData&) = delete;

  // The value in decimal, "-" for a negative one.
  CReportData& PutNum(std::int32_t value);
  // Markup and text as they stand: tags, "@", ">" and line ends are written this way.
  CReportData& PutText(std::wstring_view text);
  // A value from outside (a name): "\", "&", "$", "@", and ">" at the start of a line, get a "\"
  // before them, so that the reader takes them as text.
  CReportData& PutValue(std::wstring_view text);
  // The same escaping appended to a text being put together (lineStart: whether the value begins
  // a line), for a writer that puts a whole record at once.
  static void AppendValue(std::wstring& to, std::wstring_view text, bool lineStart = false);

  // Closes the file and starts Formex, found on g_strFormPath, on it. False when there is no
  // file, a write failed (ErrorText says why), Formex is not found or does not start; nothing is
  // started then.
  bool Run();

  // Closes the file for a reader that opens it on its own (Tavrin's generator run). False when
  // there was no file or a write or the close failed; the file is closed either way.
  bool CloseFile();

  // The file's path and the number in its name; empty and 0 when no file was made.
  const std::filesystem::path& Path() const { return m_strPath; }
  std::uint32_t Number() const { return m_nUnique; }
  // The system's text for the first failure; empty while there was none.
  std::wstring ErrorText() const;

 private:
  void Write(std::u16string_view units);
  void Fail(int error);

  std::uint32_t m_nUnique = 0;
  std::filesystem::path m_strPath;
  vexo::ExclusiveFile m_hFile;
  bool m_lineStart = true;
  int m_error = 0;
};
