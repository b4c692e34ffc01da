#pragma once
// The timed information box: modeless, deletes itself when closed, closes itself after its
// time-out (ten minutes for 0); the red form paints its text on a solid red brush. It never takes
// the focus from the window the operator works in. GUI thread.
#include <QDialog>
#include <QTimer>
#include <string>

class QLabel;

class InfoMsg : public QDialog {
  Q_OBJECT
 public:
  // Creates and shows the box at once.
  InfoMsg(const std::wstring& text, bool red, int seconds, QWidget* parent = nullptr);
  ~InfoMsg() override;

  // The box of this text: the open one, its colour and time-out renewed, when there is one (a
  // storm of the same fault updates one box instead of stacking boxes), else a new one.
  static InfoMsg* Show(const std::wstring& text, bool red, int seconds, QWidget* parent = nullptr);

  QLabel* Text() const { return m_text; }
  const QTimer& Timer() const { return m_timer; }
  bool Red() const { return m_red; }

 private:
  void Renew(bool red, int seconds);

  std::wstring m_key;
  QLabel* m_text;  // control 1027
  QTimer m_timer;  // timer 0
  bool m_red = false;
};
