#pragma once
// Setrano's main window: a property sheet whose first page is the connection. It receives the
// link's window messages (frames, link lost, quit) as Qt events and hands the frames to the shell.
#include <QDialog>
#include <QRect>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "platform/messages/MessageSink.h"
#include "tools/common/widgets/ToolWidgets.h"
#include "tools/configurator/OwnFields.h"
#include "tools/configurator/ParamImage.h"
#include "tools/configurator/ParamSave.h"

class CDescriptor;
class CParamPage;
class QPushButton;
class QTabWidget;

class CSetranoDlg final : public QDialog, public vexo::IMessageSink, public ISetranoMain {
 public:
  explicit CSetranoDlg(CToolApp& app, QWidget* parent = nullptr);
  ~CSetranoDlg() override;

  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
  void PrepareUnit() override;
  void ResetUnit() override;
  void StartMainTimer(std::chrono::milliseconds period) override;
  void StopMainTimer() override;
  const std::atomic<bool>& QuitSeen() const override { return m_quit; }

  CConnect& Page() { return *m_connect; }
  CDescriptor* DescriptorPage() { return m_descriptor; }
  // The parameter page of that caption, while it is shown.
  CParamPage* ParamPage(const QString& caption) const;
  const OwnState& Own() const { return m_ownState; }
  QTabWidget& Sheet() { return *m_sheet; }
  // "WinPos": bottom, right, top, left of the normal rectangle.
  static std::optional<QRect> ParseWinPos(const std::wstring& text);
  static std::wstring WinPosText(const QRect& r);
  CParamImage& Image() { return m_image; }
  // The cloud link's keep-alive timer and its one step (the timer's own).
  const QTimer& MainTimer() const { return m_mainTimer; }
  void SendTimeFrame();
  // The sheet's "Сохранить": the checks, the question, the confirmed writes and the store.
  void SaveParams();
  const CParamSave* Save() const { return m_save.get(); }
  // Where the save's boxes go; the window's own unless a test gives another.
  ISaveUi* saveUi = nullptr;
  // Called once the unit has identified itself, and once its parameters are all in.
  std::function<void()> onUnit;
  std::function<void()> onPages;
  // The parameter pages shown now (the descriptors' aside), in the sheet's order.
  const std::vector<CParamPage*>& ParamPages() const { return m_pages; }
  // Where a page's refusals and warnings go instead of a box (tests).
  std::function<void(const std::wstring& text)> onRefusal;

 protected:
  void customEvent(QEvent* event) override;
  // Enter and Escape on any of the window's controls neither close it nor press a button.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnFrames();
  void OnAnswer(const CPackV7& frame);
  void PagesReady();
  void HidePages();
  void OnRefused(const CPackV7& frame);
  void WaitCursor(bool on);
  void ClearUnit();
  void SaveStep();
  void SendToUnit(std::uint8_t command, std::span<const std::uint8_t> data);
  void AddParamPage(CParamPage* page);
  void OnPageChanged(int index);

  CToolApp& m_app;
  QTabWidget* m_sheet;
  CConnect* m_connect;
  QTimer m_mainTimer;
  CParamImage m_image;
  std::unique_ptr<CParamSave> m_save;
  QTimer m_saveTimer;
  QPushButton* m_apply = nullptr;
  CDescriptor* m_descriptor = nullptr;
  std::vector<CParamPage*> m_pages;
  // The interface state from the first answer on, before its page exists.
  OwnState m_ownState;
  bool m_tabGuard = false;
  int m_lastTab = 0;
  bool m_waitCursor = false;
  std::atomic<bool> m_quit{false};
};
