#pragma once
// The Tavrin program: the application object with its windows. Start-up in its order (folders,
// logs, language library, main frame, command line, the connection dialog, the frame shown with
// its title), the link-lost message 32774 from any thread, the close and the exit. GUI thread;
// Post may come from any thread.
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/shell/ConnectPorts.h"
#include "console/shell/ConnectSession.h"
#include "platform/messages/MessageSink.h"
#include "reports/app/TavrinApp.h"
#include "reports/app/widgets/MainFrame.h"
#include "reports/app/widgets/ReportDocuments.h"
#include "reports/app/widgets/ReportDlg.h"
#include "reports/app/widgets/StatePictures.h"

class CConnect;

namespace vexo::tavrin {

class TavrinProgram final : public QObject,
                            public IMessageSink,
                            private IConnectHost,
                            private IParamConnect,
                            private IOpeningBroadcast {
 public:
  struct Options {
    std::vector<std::wstring> args;      // after the program's name
    std::filesystem::path moduleFolder;  // empty: the program file's folder
    std::filesystem::path dataFolder;    // empty: the user data folder
    // Boxes; tests answer them without a modal loop. Empty: message boxes on the GUI thread.
    std::function<void(const std::wstring&)> errorBox;
    std::function<void(const std::wstring&)> infoBox;
    // The root's Yes/No/Cancel question; empty: a question box on the GUI thread.
    std::function<StartShell::Answer(const std::wstring&)> askBox;
    // Runs the connection dialog; empty: exec(). True when it ended with OK.
    std::function<bool(CConnect&)> runConnect;
    SDBRemote* remote = nullptr;  // tests' relay
  };
  explicit TavrinProgram(Options options);
  ~TavrinProgram() override;

  // False when start-up failed or the dialog was cancelled: the program ends.
  bool InitInstance();
  void ExitInstance();

  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
  // 32774: "Связь прервалась", then the main window is asked to close.
  void OnLinkLost(std::uintptr_t who);

  CTavrinApp& App() { return *m_app; }
  CMainFrame* Frame() const { return m_frame.get(); }
  // The report documents and the road of the report dialogs to them; null before start-up.
  ReportDocuments* Documents() const { return m_documents.get(); }
  // The lift state pictures, read at start-up; none before.
  const StatePictures* Pictures() const { return m_pictures ? &*m_pictures : nullptr; }

 protected:
  void customEvent(QEvent* event) override;

 private:
  // IConnectHost.
  void SetOpenDialog(IMessageSink*) override {}
  void RestoreMainWindow() override {}
  void StartFrameTimer(int id, int milliseconds) override;
  // IParamConnect: the connection parameters dialog.
  bool Run(CPult& entry, bool isNew) override;
  // IOpeningBroadcast: Tavrin tells no console of a refused second start.
  bool Broadcast(std::uint32_t) override { return true; }

  // The saved talks' export and the journal of events.
  void InstallVoiceAndJournal();
  void ErrorBox(const std::wstring& text);
  void InfoBox(const std::wstring& text);
  StartShell::Answer AskBox(const std::wstring& text);
  // The root's question from the connect worker: shown on the GUI thread while the worker waits;
  // the dialog's abort ends the wait with Cancel.
  StartShell::Answer AskOnGui(const std::wstring& text);
  void InstallCommands();
  // The journal reports of the "Отчеты" menu, each a modal dialog over the park and the databases.
  void InstallEpisodeReports();
  template <class Dlg>
  void RunEpisodeReport();
  // What every report dialog gets from the program.
  ReportDlgEnv ReportEnv();
  std::function<void(const std::wstring&)> DetailLog();
  bool RunConnectDialog();

  Options m_options;
  std::unique_ptr<CTavrinApp> m_app;
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<ReportDocuments> m_documents;
  std::optional<StatePictures> m_pictures;
  ConnectOptions m_connectOptions;
  InstanceLock m_instanceLock;
  bool m_linkLostShown = false;
};

}  // namespace vexo::tavrin
