#pragma once
// Tavrin's road from a report data file to a formed report: the data file is closed, Kolum is
// found by absolute path on the form path and started with one argument per switch (so that
// blanks in temporary paths reach it intact), the wait is the host's (off the GUI thread, the
// frame disabled, the run can be given up), and the output is opened as a report document even
// when Kolum failed, for it writes its error texts there. GUI thread; the host's wait returns
// on that thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/Process.h"
#include "reports/app/FormedReport.h"

namespace vexo::tavrin {

inline constexpr std::uint32_t kStrKolumFailed = 10133;  // "Ошибка при формировании печатной формы " + command line
inline constexpr std::uint32_t kStrNoKolum = 10134;      // "Не найден генератор печатных форм KOLUM.EXE"
inline constexpr std::uint32_t kStrInsertFilter = 10137;  // "Вставляемый файл(*.*)|*.*||"
inline constexpr std::uint32_t kStrOpenFailed = 10138;    // "Ошибка при открытии файла " + name
inline constexpr std::uint32_t kStrFormFailed = 32809;    // "Ошибка при формировании печатной формы."

// How long Kolum may run before it is ended and the run counts as failed.
inline constexpr std::chrono::minutes kKolumDeadline{10};

struct KolumCall {
  std::filesystem::path output, input;
  std::wstring formPath, form, common;
};
// "-o" output, "-i" data file, "-p" folders, "-b" form, "-w", and "-f" common file when given.
std::vector<std::wstring> KolumArgs(const KolumCall& call);

// The files a formed report's document owns from its opening on.
struct FormedFiles {
  std::filesystem::path output, data;
  std::wstring form;
};

struct KolumHost {
  std::function<void(const std::wstring&)> plainBox;
  std::function<void(const std::wstring&)> errorBox;
  // Waits for the started Kolum; nothing when the operator gave the run up (Kolum has then been
  // ended and reaped).
  std::function<std::optional<ExitStatus>(int pid)> wait;
  // Opens the output as a report document under the title; false when none resulted.
  std::function<bool(const FormedFiles& files, const std::wstring& title)> open;
  std::function<void(const std::wstring&)> log;  // may be empty
};

class KolumReport final : public IFormedReport {
 public:
  // formPath: ";"-separated absolute folders (Kolum and the forms); common: the -f file or empty.
  KolumReport(std::wstring formPath, std::wstring common, KolumHost host);
  bool RunKolum(CReportData& data, const std::wstring& form, const std::wstring& title) override;
  // The page header ("_top") or footer ("_bottom") of an opened formed report, when its form has
  // one on the form path: Kolum forms "<form><side>" from the same data file into the output's
  // side file. What goes wrong is said in a plain box; false then.
  bool RunSide(const FormedFiles& files, const std::wstring& side);

 private:
  // Kolum on the form path's absolute folders only.
  std::optional<std::filesystem::path> FindKolum() const;
  // Starts Kolum and waits; the exit status, or nothing when it did not start or was given up.
  std::optional<ExitStatus> Run(const std::filesystem::path& program, const std::vector<std::wstring>& args,
                                const std::wstring& commandLine);
  // The empty output file "TBL<hex>.tmp" beside the data file; empty when none could be made.
  std::filesystem::path MakeOutput(const CReportData& data) const;

  std::wstring m_formPath, m_common;
  KolumHost m_host;
};

}  // namespace vexo::tavrin
