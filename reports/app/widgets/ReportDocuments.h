#pragma once
// Tavrin's report documents in the main frame: the formed reports that the report dialogs hand
// over (Kolum's wait runs off the GUI thread with the frame disabled and a box that can give the
// run up), stored reports opened, created and saved from the file menu, each in a child frame
// with the view's commands, and the drive statistics report (32786). GUI thread.
#include <QObject>
#include <QPointer>
#include <QProgressDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reports/app/KolumReport.h"
#include "reports/app/widgets/TavrinView.h"


namespace vexo::tavrin {

class CMainFrame;
class CTavrinApp;

inline constexpr int kCmdStatLift = 32786;
inline constexpr std::uint32_t kStrStatLiftTitle = 33537;  // "Статистика работы приводов лифтов"

class ReportDocuments : public QObject {
  Q_OBJECT
 public:
  struct Env {
    CMainFrame* frame = nullptr;
    CTavrinApp* app = nullptr;
    std::function<void(const std::wstring&)> plainBox;  // empty: Qt's
    std::function<void(const std::wstring&)> errorBox;  // empty: Qt's
  };
  explicit ReportDocuments(Env env);
  ~ReportDocuments() override;

  // The road of the report dialogs to a formed report.
  IFormedReport& Formed() { return m_kolum; }
  // The file menu's new, open and recent files, and 32786.
  void Install();

  CTavrinView* NewDocument();
  // Null, after the box 10138 with the name, when the file cannot be read.
  CTavrinView* OpenFile(const std::filesystem::path& file);
  // False after a box when it could not be written.
  bool Save(CTavrinView& view, bool askName);
  std::vector<CTavrinView*> Views() const;
  // The box of a running generator, whose cancel gives the run up; null between runs.
  QProgressDialog* Progress() const { return m_progress; }

  void RunStatLift();

 private:
  std::optional<ExitStatus> WaitKolum(int pid);
  bool OpenFormed(const FormedFiles& files, const std::wstring& title);
  CTavrinView* AddWindow(std::unique_ptr<CTavrinDoc> doc);
  void Remember(const std::filesystem::path& file);
  void PlainBox(const std::wstring& text);
  void ErrorBox(const std::wstring& text);
  void Log(const std::wstring& text);

  Env m_env;
  KolumReport m_kolum;
  QPointer<QProgressDialog> m_progress;
};

}  // namespace vexo::tavrin
