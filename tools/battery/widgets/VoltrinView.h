#pragma once
// Voltrin's window: the main frame with its menu, toolbar, the dialog bar (battery state, Start)
// and status bar, and the view that draws the voltage curve in 0.1 mm on screen, in print preview
// and on paper. The view is the procedure's window (timers as QTimers, title, state, boxes, the
// end) and the links' target: what they post arrives as events on the GUI thread.
#include <QMainWindow>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/messages/MessageSink.h"
#include "tools/battery/BatteryCurve.h"
#include "tools/battery/BatteryProcedure.h"
#include "tools/battery/VoltrinApp.h"

class QLineEdit;
class QPainter;
class QPrinter;
class QPushButton;
class QTimer;

namespace vexo::battery {

class CMainFrame;

class CVoltrinView final : public QWidget, public IWindow, public IMessageSink {
 public:
  CVoltrinView(CVoltrinApp& app, CMainFrame& frame);
  ~CVoltrinView() override;

  // The link opened, the title set and the first request sent; false when the program ends.
  bool OnInitialUpdate();
  void OnStart();
  // The picture in the drawing rectangle, on any painter whose units are device pixels at the
  // given resolution (dots per inch).
  void OnDraw(QPainter& painter, const LogicalRect& r, double dpi);
  void OnPrint(QPrinter& printer);
  LogicalRect ClientRect() const;
  BatteryProcedure* Procedure() { return m_procedure.get(); }
  std::wstring Title() const { return m_title; }

  void SetTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;
  void SetTitle(const std::wstring& title) override;
  void SetState(const std::wstring& text) override;
  void ShowStart(const std::wstring& text) override;
  void Invalidate() override { update(); }
  bool AskYesNo(const std::wstring& question) override;
  void End(const std::wstring& text) override;
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void OnIdle();
  void Quit();
  CVoltrinApp& m_app;
  CMainFrame& m_frame;
  std::unique_ptr<BatteryProcedure> m_procedure;
  std::map<int, QTimer*> m_timers;
  std::wstring m_title;
};

class CMainFrame final : public QMainWindow {
 public:
  explicit CMainFrame(CVoltrinApp& app);
  CVoltrinView& View() { return *m_view; }
  QLineEdit& State() { return *m_state; }
  QPushButton& Start() { return *m_start; }
  // The Start button in the dialog bar, hidden until the first battery block.
  void ShowStart(bool shown);
  bool StartShown() const;
  // Print to a PDF file: false when it could not be written.
  bool PrintToPdf(const QString& file);

 private:
  void OnPrint();
  void OnPrintPreview();
  void OnAbout();
  CVoltrinApp& m_app;
  CVoltrinView* m_view = nullptr;
  QLineEdit* m_state = nullptr;
  QPushButton* m_start = nullptr;
  QAction* m_startAction = nullptr;
};

// The picture of a curve: what the view draws, on any painter whose units are device pixels at
// `dpi` dots per inch.
void DrawCurve(QPainter& painter, const LogicalRect& r, double dpi, int maximum, double voltsPerCount,
               const std::vector<Point>& points);

// The boxes of the program, with the error icon or none, from any thread; the standard error gets
// the text too, and offscreen only it.
void ShowBox(QWidget* parent, const std::wstring& text, bool error);
void ShowErrorBox(QWidget* parent, const std::wstring& text);

}  // namespace vexo::battery
