#pragma once
// The timed information box: modeless, deletes itself when closed, closes itself after its
// time-out (ten minutes for 0); the red form paints its text on a solid red brush. GUI thread.
#include <QDialog>
#include <QTimer>
#include <string>

class QLabel;

class InfoMsg : public QDialog {
  Q_OBJECT
 public:
  // Creates and shows the box at once.
  InfoMsg(const std::wstring& text, bool red, int seconds, QWidget* parent = nullptr);

  QLabel* Text() const { return m_text; }
  const QTimer& Timer() const { return m_timer; }

 private:
  QLabel* m_text;  // control 1027
  QTimer m_timer;  // timer 0
};
