#pragma once
// The terminal device list dialog: asks one lift unit over a V7 link of its own which terminal
// devices hang on it and lists them; the unit's type and version go into the title. A refusal,
// a lost link or 12 seconds without the unit's answer close it with an error box (through the
// process's error display). After it has closed the caller reads Records().
//
// GUI thread only. The link threads reach it through its message sink, which posts Qt events, so
// that the handlers run on the GUI thread; closing stops both link threads first.
#include <memory>

#include <QDialog>
#include <QSize>
#include <QTimer>

#include "console/config/ListTermSession.h"
#include "platform/messages/MessageSink.h"

class CListTerm;
class LogFile;

// The ticks of a Qt timer on the GUI thread; the pauses block it, as the requests need.
class TimerListTermClock final : public ListTermClock {
 public:
  TimerListTermClock();
  void Pause(std::chrono::milliseconds pause) override;
  void StartTicks(std::chrono::milliseconds interval, std::function<void()> onTick) override;
  void StopTicks() override;

 private:
  QTimer m_timer;
  std::function<void()> m_onTick;
};

class CDialListTerm final : public QDialog, public vexo::IMessageSink, private ListTermView {
  Q_OBJECT

 public:
  // The log outlives the dialog; so does the clock when one is given (tests drive their own).
  CDialListTerm(const ListTermParams& params, LogFile& log, QWidget* parent = nullptr,
                ListTermClock* clock = nullptr);
  ~CDialListTerm() override;

  // The devices the unit reported: the dialog's result.
  const TermRecords& Records() const { return m_session->Records(); }
  ListTermSession& Session() { return *m_session; }
  CListTerm& List() { return *m_list; }

  // Any thread.
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void OnInitDialog();
  void SetTitle(const std::wstring& title) override;
  void FillList() override;
  void PostClose() override;

  std::unique_ptr<TimerListTermClock> m_ownClock;
  CListTerm* m_list = nullptr;
  QSize m_last;
  bool m_initialised = false;
  std::unique_ptr<ListTermSession> m_session;
};
