#pragma once
// The microphone test ("Проверка микрофона"): one button covering the dialog counts down while
// the operator speaks, then while he hears himself back; the dialog closes as with OK when the
// test has played everything. Modal; GUI thread only.
#include <QDialog>

#include "console/app/dialogs/QtDialogTimers.h"
#include "console/shell/SmallDialogLogic.h"

class QPushButton;

class VoiceLoop final : public QDialog {
  Q_OBJECT

 public:
  VoiceLoop(vexo::IConnectAudio& audio, vexo::VoiceLoopLogic::Path path, QWidget* parent = nullptr);
  // The timers' handler: the program's Qt timers call it, tests call it directly.
  void OnTimer(int id);
  QPushButton* Button() const { return m_button; }

 private:
  QtDialogTimers m_timers;
  vexo::VoiceLoopLogic m_logic;
  QPushButton* m_button = nullptr;
};
