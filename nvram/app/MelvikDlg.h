#pragma once
// Melvik's main dialog: the read's progress page, then the setting pages (or an error page) on
// the tab control, the four buttons (SAVE with the password where the access asks it, DEFAULT,
// TO_DEFAULT_VALUE, the reboot), the file menu of "*.046" copies and the status text. It owns the
// NVRAM model and the read and write procedure, is their view, and takes the window messages of
// the procedure and the links as Qt events. Leaving asks about unsaved changes, then stops the
// link. GUI thread, except Post.
#include <QDialog>
#include <functional>
#include <memory>

#include "nvram/MelvikLink.h"
#include "nvram/NvramModel.h"
#include "nvram/NvramProcedure.h"
#include "nvram/app/MelvikWidgets.h"
#include "platform/messages/MessageSink.h"

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;

namespace vexo {
class LinkClock;
}

namespace vexo::nvram {

class CMelvikApp;

// What a setting page does when the dialog shows an image on its controls or switches the
// parameter table; the pages that have controls implement it.
class IMelvikPage {
 public:
  virtual ~IMelvikPage() = default;
  virtual void Refresh(const NvramImage& image) = 0;
  virtual void EnableTable(bool on) = 0;
};

class CMelvikDlg final : public QDialog, public INvramView, public IMessageSink {
 public:
  // Control and command numbers.
  static constexpr int kSave = 17156, kDefault = 17157, kToDefault = 17320, kReboot = 17326;
  static constexpr int kFileSave = 17254, kFileLoad = 17255, kExit = 17256;
  // Window messages besides the procedure's: the V7 unit went silent, the console ended the tool
  // link (WM_QUIT), the unit's firmware refuses writes.
  static constexpr std::uint32_t kMsgLinkLost = NvramProcedure::kMsgLinkLost, kMsgQuit = NvramProcedure::kMsgQuit,
                                 kMsgWriteRefused = 0x0401;

  // `byHand`: the link was made in the connection dialog, whose burst of requests starts with
  // the dialog. The dialog is the target of the application's posts while it exists.
  CMelvikDlg(CMelvikApp& app, IMelvikLink& link, IMelvikUi& ui, bool byHand = false,
             LinkClock* clock = nullptr, QWidget* parent = nullptr);
  ~CMelvikDlg() override;

  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

  // INvramView
  void InvalidateBytePage() override;
  void EnableTable(bool on) override;
  void EnableButtons(bool save, bool reset, bool toDefault) override;
  void Box(const std::wstring& text) override;
  void ShowProgressPage() override;
  void Progress(int counter) override;
  void ShowNoLink() override;
  void ShowUnsupportedPage() override;
  void ShowNvramErrorPage() override;
  void BuildPages() override;
  void WriteChecked(bool ok, const std::vector<std::size_t>& differing) override;

  // The commands, as their buttons and menu items give them.
  void OnSave();
  void OnDefault();
  void OnToDefaultValue();
  void OnReboot();
  void OnFileSave();
  void OnFileLoad();
  // Both passes of the exit: the close box, Alt+F4 and "Выход".
  void OnExit();
  // Shows an image on every page control, with the title.
  void RefreshPages(const NvramImage& image);

  NvramModel& Model() { return m_model; }
  NvramProcedure& Procedure() { return *m_procedure; }
  CSTTabCtrl& Tabs() { return *m_tab; }
  QPushButton* Button(int id) const;
  QAction* MenuItem(int id) const;
  QLabel& Status() { return *m_status; }
  CLoadTab* LoadTab() { return m_pLoadTab; }
  CError* ErrorPage() { return m_pErrorPage; }
  CDlgScrollable* BytePage() { return m_pByteAreaPage; }
  QWidget* SpecialBitsPage() { return m_pSpecialBitsPage; }
  bool ByteAreaSelected() const { return m_bByteAreaSelected; }
  bool Writing() const { return m_writing; }
  bool TableOn() const { return m_tableOn; }
  bool TableSwitchEnabled() const { return m_tableSwitch; }
  // Called once the pages, or an error page, are shown.
  std::function<void()> onPages;

 protected:
  void customEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Escape closes nothing.
  void reject() override {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnLinkLost();
  void OnWriteRefused(std::uintptr_t wParam);
  void ShowOnlyPage(QWidget* page);
  void LogRead();
  void UpdateButtons();
  void SelectTab(int index);

  CMelvikApp& m_app;
  IMelvikLink& m_link;
  IMelvikUi& m_ui;
  bool m_byHand;
  CDlgScrollable* m_pByteAreaPage = nullptr;
  QWidget* m_pSpecialBitsPage = nullptr;
  CError* m_pErrorPage = nullptr;
  CLoadTab* m_pLoadTab = nullptr;
  bool m_bByteAreaSelected = false;
  CSTTabCtrl* m_tab;
  NvramModel m_model;
  std::wstring m_strVersion;
  bool m_bWriteRefusedShown = false;
  QMenuBar* m_menu;
  QAction* m_fileSave;
  QAction* m_fileLoad;
  QLabel* m_status;
  std::map<int, QPushButton*> m_buttons;
  bool m_closing = false;
  bool m_writing = false;
  bool m_shown = false;
  bool m_tableOn = false;
  bool m_tableSwitch = true;
  std::unique_ptr<NvramProcedure> m_procedure;
};

}  // namespace vexo::nvram
