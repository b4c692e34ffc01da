#pragma once
// The saved conversations of one lift (dialog 179): the period, "Отобрать", the list, the
// progress bar and the play-or-stop button. The list plays and saves through this dialog, which
// starts the console's player and recorder and watches them on two timers. GUI thread only.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

#include "console/config/ConversationPlayer.h"
#include "console/config/widgets/ListVoice.h"
#include "console/lifttools/widgets/SavedConversations.h"

class QDateTimeEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class CAudioPlayer : public QDialog, public vexo::IConversationPlayer {
  Q_OBJECT

 public:
  static constexpr int kStartId = 1035;
  static constexpr int kEndId = 1036;
  static constexpr int kSelectId = 1037;
  static constexpr int kPlayId = 1040;

  struct Parts {
    std::uint32_t lift = 0;
    std::wstring liftName;
    vexo::VoiceAnswers* answers = nullptr;  // the root's table of received headers
    vexo::PlayWav* play = nullptr;
    vexo::SaveWav* save = nullptr;
    std::function<void(const CDispMsg&)> put;  // the dispatcher link
    // Asks the server for the lift's conversations of the period; ErrorXML when it failed.
    std::function<void(const vexo::OleDate& from, const vexo::OleDate& to)> requestList;
    std::function<void(const std::wstring& text, std::uint32_t code)> reportError;  // log and box
    std::function<void(const QString& text)> warn;                                  // the refusal box
    std::function<void()> beep;
    vexo::OleDate from = vexo::OleDate::Null();
    vexo::OleDate to = vexo::OleDate::Null();
  };
  explicit CAudioPlayer(Parts parts, QWidget* parent = nullptr);
  ~CAudioPlayer() override;

  // The controls' commands, also for tests.
  void Select();
  void PlayOrStop();
  void OnTimer(int timer);
  void SetPeriod(const vexo::OleDate& from, const vexo::OleDate& to);

  CListVoice& List() { return *m_list; }
  QProgressBar& Progress() { return *m_progress; }
  QPushButton& SelectButton() { return *m_select; }
  QToolButton& PlayButton() { return *m_playButton; }
  bool ShowsStopIcon() const { return m_stopShown; }
  bool TimerActive(int timer) const;

  // vexo::IConversationPlayer
  bool Playing() const override { return m_core.Playing(); }
  bool Saving() const override { return m_core.Saving(); }
  void ShowPlayButton() override;
  void StartPlayer() override { m_parts.play->Start(); }
  void StartRecorder(const std::wstring& path) override;
  void Put(const CDispMsg& message) override { m_parts.put(message); }
  void ShowRunning(std::uint32_t frames, int timer) override;
  void ReportFailure(const std::wstring& text) override { m_parts.reportError(text, 0); }

 public:
  // The close box and Cancel.
  void reject() override;

 private:
  void SetIcon(bool stop);

  Parts m_parts;
  vexo::SavedConversations m_core;
  QDateTimeEdit* m_start = nullptr;
  QDateTimeEdit* m_end = nullptr;
  QPushButton* m_select = nullptr;
  CListVoice* m_list = nullptr;
  QProgressBar* m_progress = nullptr;
  QToolButton* m_playButton = nullptr;
  QTimer m_playTimer;
  QTimer m_saveTimer;
  bool m_stopShown = false;
};
