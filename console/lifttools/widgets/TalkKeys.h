#pragma once
// The push-to-talk keys as the whole application sees them: an application-wide filter notes
// which of them are held, telling the left and right Ctrl and Shift apart by the key's native
// scan code. GUI thread.
#include <QObject>
#include <set>

namespace vexo::drivlift {

// The keys by their console numbers: 162 left Ctrl, 163 right Ctrl, 160 left Shift, 161 right
// Shift, 32 space, 96 numeric keypad 0; 0 for any other key.
int TalkKeyOf(quint32 nativeScanCode, int qtKey, Qt::KeyboardModifiers modifiers);

class TalkKeys : public QObject {
 public:
  // Watches the application's key events while it lives.
  TalkKeys();
  ~TalkKeys() override;
  bool Down(int key) const { return m_down.contains(key); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::set<int> m_down;
};

}  // namespace vexo::drivlift
