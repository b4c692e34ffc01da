#pragma once
// Flasmo's main window for one connection: it opens the link to the unit (or the device behind
// it), shows where it is connected and what the unit said of itself, and stops the link when it
// closes. The page loading itself comes with the loader's pages.
#include <QDialog>
#include <atomic>

#include "platform/messages/MessageSink.h"
#include "tools/common/widgets/ToolWidgets.h"

class QLabel;
class QLineEdit;

class CFlasmoProDlg final : public QDialog, public vexo::IMessageSink, public ILinkUi {
 public:
  CFlasmoProDlg(CToolApp& app, LinkTarget target, QWidget* parent = nullptr);
  ~CFlasmoProDlg() override;

  // Starts the link and waits for the identification; the link-open flag.
  bool OpenLink();
  bool LinkOpen() const { return m_linkOpen; }

  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
  void SetStatus(const std::wstring& text) override;
  void Warn(const std::wstring& text) override;
  bool WaitAnswer(std::chrono::milliseconds timeout) override;

 protected:
  void customEvent(QEvent* event) override;
  void done(int result) override;

 private:
  CToolApp& m_app;
  LinkTarget m_target;
  bool m_linkOpen = false;
  std::atomic<bool> m_quit{false};
  QLineEdit* m_status;
  QLabel* m_unit;
  QLabel* m_where;
};
