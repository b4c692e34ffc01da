#pragma once
// The progress window while the structure comes in ("Загрузка структуры"): the program's display
// of the remote link's waits and the TCP transfer. The link threads call it; the window belongs
// to the GUI thread, so every call is posted there. Shown from Begin until End.
#include <QObject>
#include <QPointer>
#include <memory>

#include "common/link/disp/ReplyPump.h"

class QDialog;
class QLabel;
class QProgressBar;

class CWaitLoad final : public QObject, public vexo::LinkDisplay {
  Q_OBJECT

 public:
  CWaitLoad();
  ~CWaitLoad() override;
  // The window now, on the GUI thread; null while none is shown.
  QDialog* Window() const { return m_window; }
  QProgressBar* Bar() const { return m_bar; }
  QLabel* Label() const { return m_label; }

  // vexo::LinkDisplay, any thread.
  void ShowWait(int part, int last) override;
  void OpenLoad(const std::wstring& caption) override;
  void ShowLoad(std::size_t received, std::size_t total) override;
  void CloseLoad() override;

 private:
  void Open(const std::wstring& caption);
  void SetProgress(long long position, long long total);
  void Close();
  QPointer<QDialog> m_window;
  QProgressBar* m_bar = nullptr;
  QLabel* m_label = nullptr;
};
