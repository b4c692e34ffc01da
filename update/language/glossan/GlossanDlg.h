#pragma once
// Glossan's dialog: the offered languages in the box, the dialog's texts in the language shown,
// Start to store the choice and have the update service switch the installed files, and the
// service's notices listed with their times. The document's rules, the notices and the
// connection live in the language library; the dialog only shows them. GUI thread, but for Post,
// which the service's notices call from the bus's thread.
#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/messages/MessageSink.h"
#include "update/language/GlossanSession.h"
#include "update/language/LanguageList.h"
#include "update/service/lib/BadLog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vexo::glossan {

class CGlossanDlg final : public QDialog, public IMessageSink {
  Q_OBJECT

 public:
  // Shows a failure's text; a stop-icon message box unless the caller gives another.
  using ErrorBox = std::function<void(QWidget* parent, const QString& text)>;
  CGlossanDlg(std::filesystem::path programFolder, Connector connector, renovo::CBadLog& log, ErrorBox box = {});
  ~CGlossanDlg() override;

  // Any thread: the message reaches the dialog through its event queue.
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

  QComboBox* Languages() const { return m_languages; }
  QTreeWidget* List() const { return m_list; }
  QPushButton* StartButton() const { return m_start; }
  QPushButton* CancelButton() const { return m_cancel; }
  QLabel* Label() const { return m_label; }
  bool Connected() const { return m_session.Connected(); }
  std::size_t NoticesHeld() const { return m_session.Notices().Copy().size(); }

 protected:
  void customEvent(QEvent* event) override;

 private:
  void OnInitDialog();
  void OnSelChange(int index);
  void OnStart();
  void OnAbout();
  void ShowCurrent();
  void Refill();
  // The text with the code's words when it is not 0, to the log and the box.
  void Report(const std::wstring& text, std::int32_t code);

  std::filesystem::path m_programFolder;
  renovo::CBadLog& m_log;
  ErrorBox m_box;
  CLanguageChoice m_choice{{}};
  QComboBox* m_languages = nullptr;
  QLabel* m_label = nullptr;
  QTreeWidget* m_list = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_cancel = nullptr;
  bool m_filling = false;  // the box is being refilled: its changes are no choice
  CGlossanSession m_session;  // last: let go first, so that no notice meets a dialog half gone
};

}  // namespace vexo::glossan
