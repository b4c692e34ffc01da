#pragma once
// The reference fields that offer the value last taken in the same dialog: a combo box whose right
// click, and a note whose Ctrl+R, opens a one-item menu with that value, and whose Ctrl+Q (the
// note) takes it at once. A taken value is the field's text, and the owner (the dialog or page)
// is told afterwards by a posted kLastTakenEvent, so that it counts its data as changed once the
// menu has closed. Enter in the note closes the owner's window. GUI thread only.
#include <QComboBox>
#include <QEvent>
#include <QPlainTextEdit>
#include <functional>
#include <string>

class QMenu;

namespace vexo {

// What the owner receives when a field took its last value.
inline const QEvent::Type kLastTakenEvent = static_cast<QEvent::Type>(QEvent::User + 0x1D);
// The menu item's command.
inline constexpr int kCmdTakeLast = 32772;

class CLastBox final : public QComboBox {
  Q_OBJECT
 public:
  CLastBox(std::wstring last, QWidget* owner, QWidget* parent = nullptr);
  const std::wstring& Last() const { return m_strLast; }
  // Command 32772.
  void TakeLast();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The menu at a screen point, when there is a value to offer.
  void ShowMenu(const QPoint& screen);

  std::wstring m_strLast;
  QWidget* m_pOwner;
};

class CLastEdit final : public QPlainTextEdit {
  Q_OBJECT
 public:
  CLastEdit(std::wstring last, QWidget* owner, QWidget* parent = nullptr);
  const std::wstring& Last() const { return m_strLast; }
  void TakeLast();
  // The window Enter closes; none: the parent's.
  void SetCloseTarget(QWidget* window) { m_closeTarget = window; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::wstring m_strLast;
  QWidget* m_pOwner;
  QWidget* m_closeTarget = nullptr;
};

// The one-item menu of a last value; the item takes it.
void ShowLastMenu(QWidget* field, const std::wstring& last, const QPoint& screen,
                  const std::function<void()>& take);

}  // namespace vexo
