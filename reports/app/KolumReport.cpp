/*
 * Turns a finished report data file into an opened report document by running the Kolum generator
 * on it. RunKolum closes the data file, reserves an output name beside it, looks the program up,
 * runs it and hands the output to the host. For an opened report, RunSide runs the same generator
 * again for a header or footer. Both build their switches with KolumArgs and go through FindKolum
 * and Run, while the boxes, the waiting and the opening are callbacks in m_host.
 */
#include "reports/app/KolumReport.h"

#include <random>

#include "console/config/ReportData.h"
#include "platform/files/PrivateFiles.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "printforms/generator/GeneratorCall.h"
#include "printforms/generator/KolumRun.h"
#include "printforms/text/CodedText.h"
#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {

std::vector<std::wstring> KolumArgs(const KolumCall& call) {
  std::vector<std::wstring> args = {L"-o" + call.output.wstring(), L"-i" + call.input.wstring(),
                                    L"-p" + call.formPath, L"-b" + call.form, L"-w"};
  if (!call.common.empty()) args.push_back(L"-f" + call.common);
  return args;
}

KolumReport::KolumReport(std::wstring formPath, std::wstring common, KolumHost host)
    : m_formPath(std::move(formPath)), m_common(std::move(common)), m_host(std::move(host)) {}

// The first try uses the data file's own number, so 0x1A2B gives TBL1A2B.tmp; later tries draw
// random numbers. Creating the file exclusively claims the name against other programs using the
// same folder.
std::filesystem::path KolumReport::MakeOutput(const CReportData& data) const {
  const std::filesystem::path folder = data.Path().parent_path();
  std::random_device random;
  for (int i = 0; i < 100; ++i) {
    const std::uint32_t n = i == 0 ? data.Number() : static_cast<std::uint32_t>(random());
    const std::filesystem::path path = folder / (L"TBL" + Format(L"%X", n) + L".tmp");
    ExclusiveFile file;
    if (file.Create(path)) return path;
    // Only a taken name is worth another try; a missing folder or denied access would fail the
    // same way again.
    if (file.Error() != EEXIST) break;
  }
  return {};
}

std::optional<std::filesystem::path> KolumReport::FindKolum() const {
  // Only the absolute folders: neither the current folder nor a relative entry may supply Kolum.
  std::wstring absolute;
  // With "/a;b;/c" the search list becomes "/a;/c".
  for (const auto& folder : FolderList(m_formPath))
    if (std::filesystem::path(ToUtf8(folder)).is_absolute()) absolute += (absolute.empty() ? L"" : L";") + folder;
  if (absolute.empty()) return std::nullopt;
  return FindGenerator(absolute, {});
}

std::optional<ExitStatus> KolumReport::Run(const std::filesystem::path& program, const std::vector<std::wstring>& args,
                                           const std::wstring& commandLine) {
  std::vector<std::string> bytes;
  for (const auto& a : args) bytes.push_back(ToUtf8(a));
  const SpawnResult started = SpawnProgram(program, bytes);
  if (started.pid == 0) {
    if (m_host.log) m_host.log(L"CReportData::RunKolum: not started " + commandLine);
    return std::nullopt;
  }
  // Nothing from the wait means the run was given up, so callers cannot tell that from a failed
  // start.
  return m_host.wait(started.pid);
}

bool KolumReport::RunSide(const FormedFiles& files, const std::wstring& side) {
  const std::wstring form = files.form + side;
  bool hasForm = false;
  for (const auto& folder : FolderList(m_formPath)) {
    // The error code keeps an unreadable folder from throwing; it just counts as not having the
    // form.
    std::error_code ec;
    const std::filesystem::path dir(ToUtf8(folder));
    if (dir.is_absolute() && std::filesystem::is_regular_file(dir / ToUtf8(form + L".1"), ec)) hasForm = true;
  }
  // A form without this side is a normal case and gets no box.
  if (!hasForm) return false;
  const auto program = FindKolum();
  if (!program) {
    m_host.plainBox(ResText(kStrNoKolum));
    return false;
  }
  const std::filesystem::path output = ToUtf8(WithSideSuffix(files.output.wstring(), side));
  const auto args = KolumArgs({output, files.data, m_formPath, form, m_common});
  const std::wstring commandLine = CommandLineText(*program, args);
  const std::optional<ExitStatus> status = Run(*program, args, commandLine);
  if (status && status->kind == ExitStatus::Kind::kExited && status->code == 0) return true;
  m_host.plainBox(ResText(kStrKolumFailed) + commandLine);
  return false;
}

bool KolumReport::RunKolum(CReportData& data, const std::wstring& form, const std::wstring& title) {
  const auto log = [this](const std::wstring& text) {
    if (m_host.log) m_host.log(text);
  };
  const auto failed = [&](const std::wstring& why) {
    log(L"CReportData::RunKolum " + form + L": " + why);
    m_host.errorBox(ResText(kStrFormFailed));
    return false;
  };
  // Kolum reads the file by its path, so closing comes before the run.
  if (!data.CloseFile()) return failed(L"no data file " + data.ErrorText());
  const std::filesystem::path output = MakeOutput(data);
  if (output.empty()) return failed(L"no output file");
  std::error_code ec;
  const auto program = FindKolum();
  if (!program) {
    // MakeOutput has already created the file, so it is removed when no document will take it
    // over.
    std::filesystem::remove(output, ec);
    m_host.plainBox(ResText(kStrNoKolum));
    return failed(L"no generator on " + m_formPath);
  }
  const auto args = KolumArgs({output, data.Path(), m_formPath, form, m_common});
  const std::wstring commandLine = CommandLineText(*program, args);
  const std::optional<ExitStatus> status = Run(*program, args, commandLine);
  if (!status) {
    std::filesystem::remove(output, ec);
    return failed(L"not started or given up " + commandLine);
  }
  const bool exited = status->kind == ExitStatus::Kind::kExited && status->code == 0;
  if (!exited) {
    log(L"CReportData::RunKolum: exit " + std::to_wstring(status->code) + L" " + commandLine);
    m_host.plainBox(ResText(kStrKolumFailed) + commandLine);
  }
  // A bad exit code does not stop the opening. The return value tells whether a document opened,
  // so it can be true although the error box was shown.
  const bool opened = m_host.open(FormedFiles{output, data.Path(), form}, title);
  if (!opened) std::filesystem::remove(output, ec);
  if (!exited || !opened) m_host.errorBox(ResText(kStrFormFailed));
  return opened;
}

}  // namespace vexo::tavrin
