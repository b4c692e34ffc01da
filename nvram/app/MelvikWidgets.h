#pragma once
// Melvik's pages and small dialogs on Qt 6 Widgets: the tab control that erases itself in one
// colour, the scrollable page base with its highlighting of values that differ from the unit's
// defaults, the error and progress pages, the password dialog, the connection dialog and the About
// box. Sizes are dialog units of "MS Shell Dlg" 8, drawn with Liberation Sans. The rules they
// follow are Qt-free (nvram/MelvikRules.h). GUI thread.
#include <QDialog>
#include <QTabWidget>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/widgets/WindowMessage.h"
#include "nvram/MelvikLink.h"
#include "nvram/MelvikRules.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollBar;

namespace vexo::nvram {

class CMelvikApp;
class NvramModel;

// Dialog units of a font: a quarter of its average character width, an eighth of its height.
struct DlgUnits {
  double x = 1.5, y = 1.625;
  QRect Rect(int left, int top, int width, int height) const;
  QSize Size(int width, int height) const;
};
// "MS Shell Dlg" 8 as this platform has it.
QFont MelvikDialogFont();
DlgUnits DlgUnitsOf(const QFont& font);

// A window message posted from any thread, handled on the GUI thread.
using MelvikMessageEvent = WindowMessageEvent;

// The boxes and file dialogs of the tool, answered by the user or by a test.
class IMelvikUi {
 public:
  enum class Icon { kNone, kError, kExclamation };
  virtual ~IMelvikUi() = default;
  // A box with OK and the tool's name as its caption.
  virtual void Message(const std::wstring& text, Icon icon = Icon::kNone) = 0;
  // Yes and No, with the question icon or none: true for Yes.
  virtual bool Ask(const std::wstring& text, const std::wstring& caption, bool questionIcon = true) = 0;
  // The password dialog: true when confirmed with `expected`.
  virtual bool CheckPassword(const std::wstring& expected) = 0;
  // The file dialogs of "NVRam files(*.046)"; none when cancelled.
  virtual std::optional<std::filesystem::path> SaveFileName(const std::wstring& offered) = 0;
  virtual std::optional<std::filesystem::path> OpenFileName() = 0;
};

// The tool's own boxes and dialogs, over the active window.
class QtMelvikUi final : public IMelvikUi {
 public:
  void Message(const std::wstring& text, Icon icon) override;
  bool Ask(const std::wstring& text, const std::wstring& caption, bool questionIcon) override;
  bool CheckPassword(const std::wstring& expected) override;
  std::optional<std::filesystem::path> SaveFileName(const std::wstring& offered) override;
  std::optional<std::filesystem::path> OpenFileName() override;
};

// The main dialog's tab control: its whole client area, the strip of the tab headers included,
// is erased in RGB(1, 0, 0) before anything else is drawn.
class CSTTabCtrl final : public QTabWidget {
 public:
  static constexpr QRgb kBackground = qRgb(1, 0, 0);
  explicit CSTTabCtrl(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A setting page whose contents, of the height the page had when made, scroll in its client
// area by lines of max / 20 and pages of max / 10 (at least 5), by the scroll bar, the wheel and
// by dragging the background. Controls carrying the property "controlId" are painted in the
// highlight colour while Highlighted says so.
class CDlgScrollable : public QWidget {
 public:
  static constexpr QRgb kHighlight = qRgb(255, 153, 0);
  // `full`: the page's whole size in pixels; `model`: the images the highlighting compares (null:
  // nothing but the legend is highlighted).
  CDlgScrollable(QSize full, const NvramModel* model, QWidget* parent = nullptr);

  // The widget the page's controls are children of.
  QWidget* Contents() { return m_contents; }
  QScrollBar* ScrollBar() { return m_bar; }
  int Position() const { return m_pos; }
  ScrollSteps Steps() const;
  // One scroll-bar code (ScrollCode), as the bar's buttons and thumb give them.
  void Scroll(int code, int thumb = 0);
  // One wheel notification; false when the page did not move.
  bool Wheel(int delta);
  // Repaints the highlighting of the controls that carry an id.
  void RefreshHighlights();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void MoveBy(int d);

  QWidget* m_contents;
  QScrollBar* m_bar;
  const NvramModel* m_model;
  int m_full;
  int m_client = 0;
  int m_pos = 0;
  bool m_dragging = false;
  int m_lastY = 0;
};

// The page the main dialog shows instead of the setting pages when the unit's NVRAM is faulty or
// not supported. Escape does not hide it.
class CError final : public CDlgScrollable {
 public:
  explicit CError(QWidget* parent = nullptr);
  void SetText(const std::wstring& text);
  QString Text() const;

 private:
  QLabel* m_text;
};

// The progress page of the read: a bar of 0..31, at 1 when shown.
class CLoadTab final : public QWidget {
 public:
  explicit CLoadTab(QWidget* parent = nullptr);
  QProgressBar* Bar() { return m_bar; }

 private:
  QProgressBar* m_bar;
};

// Gives the window a copy of its font with strike-out on.
void SetStrikeOutFont(QWidget* window);

// The password asked before SAVE; the flag is true only for OK with the password given at start.
class CCheckPassword final : public QDialog {
 public:
  CCheckPassword(std::wstring expected, QWidget* parent = nullptr);
  bool Result() const { return m_result; }
  QLineEdit* Edit() { return m_edit; }

 private:
  std::wstring m_expected;
  QLineEdit* m_edit;
  bool m_result = false;
};

// The connection dialog of a start without an address: the cloud or the direct road with the
// typed identifier and key. It opens the road itself and ends only when one is open, or closed
// by the user (the start-up then ends).
class ConnectionDialog final : public QDialog {
 public:
  ConnectionDialog(CMelvikApp& app, IMelvikRoads& roads, IMelvikUi& ui, QWidget* parent = nullptr);
  std::unique_ptr<IMelvikLink> TakeLink() { return std::move(m_link); }

  QLineEdit* cloudIdent;
  QLineEdit* cloudKey;
  QLineEdit* directIdent;
  QLineEdit* directIp;
  QLineEdit* directPort;
  QLineEdit* directKey;
  void ConnectCloud();
  void ConnectDirect();

 private:
  void Opened(std::unique_ptr<IMelvikLink> link);

  CMelvikApp& m_app;
  IMelvikRoads& m_roads;
  IMelvikUi& m_ui;
  std::unique_ptr<IMelvikLink> m_link;
};

// The About box: the icon's place, "Melvik" and the version in a read-only field.
class CAboutDlg final : public QDialog {
 public:
  CAboutDlg(const std::wstring& version, QWidget* parent = nullptr);
};

}  // namespace vexo::nvram
