#pragma once
// Flasmo's main window: the device's loader and its eight program pages, one row each, over the
// page engine. It opens the link to the unit (or the device behind it), hands the unit's answers
// to the engine, turns the user's clicks into page actions, each guarded by the page's lock
// against a second loader, and in batch mode loads the image of the command line without a user
// and ends the process with its exit code.
//
// Threads: the window is the GUI thread's; the engine's workers reach the rows only through the
// thread-safe controls and posted messages, and the batch's ends through CBatchExit.
#include <QDialog>
#include <QTimer>
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/instance/InstanceLock.h"
#include "platform/messages/MessageSink.h"
#include "tools/common/widgets/ToolWidgets.h"
#include "tools/firmware/BatchExit.h"
#include "tools/firmware/LoaderRules.h"
#include "tools/firmware/PageEngine.h"
#include "tools/firmware/widgets/ThreadSafeControls.h"

class QCheckBox;
class QPlainTextEdit;
namespace vexo::drivlift {
class CFlagOut;
}

// Message boxes, the file choice and the row's menu: the tests answer them.
class IFlasmoBoxes {
 public:
  virtual ~IFlasmoBoxes() = default;
  virtual void Info(QWidget* over, const std::wstring& text) = 0;
  virtual void Error(QWidget* over, const std::wstring& text) = 0;
  virtual bool Ask(QWidget* over, const std::wstring& question) = 0;
  // The chosen file; none on Cancel.
  virtual std::optional<std::filesystem::path> ChooseFile(QWidget* over, const QString& filter,
                                                          const QString& title, const QString& folder) = 0;
  // 2102 clear, 2103 activate, 0 none: the pop-up menu at the button's centre.
  virtual int PageMenu(QWidget* button) = 0;
};
// The boxes a user answers.
IFlasmoBoxes& UserBoxes();

// The batch of the command line: the image, its descriptor and how the run ends.
struct FlasmoBatch {
  std::filesystem::path image;
  FirmwareTrailer trailer;
  flasmo::CBatchExit* exit = nullptr;
};

class CFlasmoProDlg final : public QDialog,
                            public vexo::IMessageSink,
                            public ILinkUi,
                            public flasmo::IFlasmoHost {
 public:
  // Messages of the window: frames, open the link, link lost, batch step, batch activation.
  static constexpr std::uint32_t kMsgOpenLink = 32869, kMsgBatchNext = 32871, kMsgBatchActivate = 32872;
  static constexpr int kStatusField = 1080, kRefreshButton = 2052;

  CFlasmoProDlg(CToolApp& app, LinkTarget target, std::optional<FlasmoBatch> batch = std::nullopt,
                IFlasmoBoxes& boxes = UserBoxes(), QWidget* parent = nullptr);
  ~CFlasmoProDlg() override;

  // The link-open flag.
  bool LinkOpen() const { return m_linkOpen; }
  flasmo::CFlasmoEngine& Engine() { return *m_engine; }
  QPushButton* Button(int page) const;
  QLineEdit* Field(int page, flasmo::Field field) const;
  QCheckBox* Box(int page) const;
  // Called once the rows show what the device reported after the link opened (tests, pictures).
  std::function<void()> onRefreshed;

  // A row's button, the menu's commands and the refresh button.
  void OnButton(int page);
  void OnClearPage();
  void OnActivatePage();
  void OnRefresh();
  void ChooseAndLoad(int page);
  // Whether the activation started.
  bool Activate(int page);
  void OnBatchNext();
  void OnBatchActivate(int page);

  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
  void SetStatus(const std::wstring& text) override;
  void Warn(const std::wstring& text) override;
  bool WaitAnswer(std::chrono::milliseconds timeout) override;

  void SendFrame(CPackV7& frame) override;
  void Report(const std::wstring& line, bool box) override;
  void ReportFrame(const std::wstring& text, const std::wstring& dump) override;
  void SetText(int page, flasmo::Field field, const std::wstring& text) override;
  void SetButton(int page, const std::wstring& caption) override;
  void EnableButton(int page, bool enabled) override;
  void SetBox(int page, bool checked, bool enabled) override;
  void ForgetGrants() override;
  void ClosePort() override;
  void OpenPort() override;
  bool ActionEnded(int page, int action, flasmo::Outcome outcome) override;
  void Activated() override;
  void StopAsCurrent(const std::wstring& line) override;

 protected:
  void customEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  struct Row {
    vexo::drivlift::CFlagOut* box = nullptr;
    std::array<CEditThreadSafe*, 4> fields{};  // state, hardware, software, descriptor
    CButtonThreadSafe* button = nullptr;
  };
  void OnInitDialog();
  void OpenLink();
  void OnPacket();
  void OnLinkLost();
  void OnRefused(const CPackV7& frame);
  void OnBatchStep(int page, int action, flasmo::Outcome outcome);
  void BatchWait();
  // The page's lock, taken by this window for the action of page `owner`; false when another
  // loader (or another action here) holds it.
  bool OpenUnitLock(int page, int owner);
  // The locks that the action of page `owner` holds.
  void CloseUnitLocks(int owner);
  void CloseAllLocks();
  // Starts the action on the page with its lock taken; false when it did not start.
  bool StartLocked(int page, int action);
  std::wstring UnitText() const;
  void OnClose();

  CToolApp& m_app;
  LinkTarget m_target;
  std::optional<FlasmoBatch> m_batch;
  std::optional<flasmo::CBatchCourse> m_course;
  IFlasmoBoxes& m_boxes;
  std::atomic<bool> m_linkOpen{false};
  std::atomic<bool> m_quit{false};
  bool m_closed = false;
  int m_current = 0;
  std::array<Row, flasmo::CFlasmoEngine::kPages> m_rows;
  CButtonThreadSafe* m_refresh = nullptr;
  QPlainTextEdit* m_status = nullptr;
  QTimer m_batchTimer;
  bool m_pendingStep = false;
  int m_pendingActivate = -1;
  std::mutex m_lockGuard;
  std::array<vexo::InstanceLock, flasmo::CFlasmoEngine::kPages> m_locks;
  std::array<int, flasmo::CFlasmoEngine::kPages> m_lockOwners{};
  flasmo::WaitClock m_clock;
  std::unique_ptr<flasmo::CFlasmoEngine> m_engine;  // last: its workers stop before the rows go
};
