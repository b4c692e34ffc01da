/*
 * Feeds a BatteryProcedure from three sources and paints the curve it collects. A link's message
 * is queued by Post, reaches customEvent on the GUI thread and goes through the application's
 * Dispatch; timer ticks and the Start click call the procedure directly. It answers through the
 * window methods for title, state, timers and Start button. OnInitialUpdate has to run first,
 * since it creates the procedure; until then the handlers return early. Screen, preview, paper and
 * PDF share OnDraw and differ in rectangle and resolution.
 */
#include "tools/battery/widgets/VoltrinView.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdio>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "tools/common/widgets/ToolWidgets.h"

namespace vexo::battery {

namespace {

constexpr double kUnitsPerInch = 254.0;  // 0.1 mm

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

bool Offscreen() { return QGuiApplication::platformName() == QStringLiteral("offscreen"); }

// Widths are in the painter's logical units, because DrawCurve sets these pens while its scale is
// active: 10 gives a curve 1 mm thick at any resolution.
QPen PenOf(PenKind kind) {
  switch (kind) {
    case PenKind::kCurve:
      return QPen(QColor(0, 0, 255), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    case PenKind::kGrid:
      return QPen(Qt::black, 1, Qt::DashLine);
    case PenKind::kGood:
      return QPen(QColor(0, 255, 0), 1);
    case PenKind::kBad:
      return QPen(QColor(255, 0, 0), 1);
    case PenKind::kNoResult:
      return QPen(QColor(192, 192, 192), 1);
    case PenKind::kAxis:
      break;
  }
  return QPen(Qt::black, 1);
}

}  // namespace

// On the GUI thread this returns when the box is closed, on another thread at once, with the box
// still to come.
void ShowBox(QWidget* parent, const std::wstring& text, bool error) {
  std::fprintf(stderr, "Voltrin: %s\n", ToUtf8(text).c_str());
  std::fflush(stderr);
  // A modal box would wait here for a click that cannot come without a display.
  if (Offscreen()) return;
  // The text is captured by value because a queued call runs after ShowBox has returned, when the
  // caller's string may be gone. The parent is captured as a bare pointer and has to be alive by
  // then.
  const auto show = [parent, text, error] {
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::NoIcon, QStringLiteral("Voltrin"), Q(text),
                    QMessageBox::Ok, parent);
    box.exec();
  };
  // The links report from their own threads: the box belongs to the GUI thread.
  if (QThread::currentThread() != qApp->thread())
    QMetaObject::invokeMethod(
        qApp, [show] { show(); }, Qt::QueuedConnection);
  else
    show();
}

void ShowErrorBox(QWidget* parent, const std::wstring& text) { ShowBox(parent, text, true); }

CVoltrinView::CVoltrinView(CVoltrinApp& app, CMainFrame& frame)
    : QWidget(&frame), m_app(app), m_frame(frame) {
  // DrawCurve paints no background; autofill lays down the white palette colour before each
  // paintEvent.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setMinimumSize(300, 200);
}

// Runs before the members are destroyed, so the procedure still exists while the link closes. The
// application object must outlive the window.
CVoltrinView::~CVoltrinView() {
  // The link goes with the window.
  m_app.CloseLink();
}

// The link is opened before the procedure is built, because the procedure receives the
// application's send function. A false return means that the link did not open or that the first
// request threw.
bool CVoltrinView::OnInitialUpdate() {
  m_frame.ShowStart(false);
  if (!m_app.OpenLink(*this)) return false;
  m_title = m_app.BaseTitle();
  m_procedure = std::make_unique<BatteryProcedure>(
      BatteryProcedure::Parts{m_app.target, *this, m_app.Send(), [] { return OleDate::Now(); },
                              [this](std::uint32_t id) { return m_app.GetResString(id); }, m_title});
  SetTitle(m_title);
  try {
    m_procedure->FirstRequest();
  } catch (const ErrorXML& e) {
    m_app.LogError(FormatWinError(e.Text(), e.Code()));
    return false;
  }
  return true;
}

void CVoltrinView::SetTimer(int id, int milliseconds) {
  // A reference into the map: the first call for an id creates and connects its timer, later calls
  // only restart it with the new interval, so a tick is not handled twice.
  QTimer*& timer = m_timers[id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] {
      if (!m_procedure) return;
      try {
        m_procedure->OnTimer(id);
      } catch (const ErrorXML& e) {
        // A send the Comm server refused twice ends the program.
        m_app.LogError(FormatWinError(e.Text(), e.Code()));
        Quit();
      }
      OnIdle();
    });
  }
  timer->start(milliseconds);
}

// Looks the id up with find, since operator[] would add a null entry for an unknown id and Quit
// stops the stored timers without a null check. A stopped timer stays in the map for the next
// SetTimer.
void CVoltrinView::KillTimer(int id) {
  if (auto it = m_timers.find(id); it != m_timers.end() && it->second) it->second->stop();
}

// Keeps the title without the program's suffix, because the printed page and the print job's name
// use it that way.
void CVoltrinView::SetTitle(const std::wstring& title) {
  m_title = title;
  m_frame.setWindowTitle(Q(title) + QStringLiteral(" - Voltrin"));
}

void CVoltrinView::SetState(const std::wstring& text) { m_frame.State().setText(Q(text)); }

void CVoltrinView::ShowStart(const std::wstring& text) {
  m_frame.Start().setText(Q(text));
  m_frame.ShowStart(true);
}

bool CVoltrinView::AskYesNo(const std::wstring& question) {
  return QMessageBox::question(this, QStringLiteral("Voltrin"), Q(question),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CVoltrinView::End(const std::wstring& text) {
  ShowErrorBox(this, text);
  Quit();
}

// The quit is queued, so the handler that asked for it can finish first, and a request made before
// the event loop starts is not lost.
void CVoltrinView::Quit() {
  for (auto& [id, timer] : m_timers) timer->stop();
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// postEvent may be called from any thread and takes ownership of the event, so a link thread
// touches no widget here.
void CVoltrinView::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  QCoreApplication::postEvent(this, new ToolMessageEvent(message, wParam, lParam));
}

void CVoltrinView::customEvent(QEvent* event) {
  if (event->type() != ToolMessageEvent::Kind()) return QWidget::customEvent(event);
  if (!m_procedure) return;
  // The type check above makes this cast valid. The message is copied out of the event, which Qt
  // deletes after delivery.
  const auto message = static_cast<ToolMessageEvent*>(event)->m_message;
  try {
    if (!m_app.Dispatch(message, *m_procedure)) Quit();
  } catch (const ErrorXML& e) {
    m_app.LogError(FormatWinError(e.Text(), e.Code()));
    Quit();
  }
  OnIdle();
}

void CVoltrinView::OnStart() {
  if (!m_procedure) return;
  try {
    m_procedure->OnStart();
  } catch (const ErrorXML& e) {
    m_app.LogError(FormatWinError(e.Text(), e.Code()));
    Quit();
  }
  update();
}

// Rebuilds the status line from the procedure after each tick and link message, so the procedure
// does not have to report changes to it.
void CVoltrinView::OnIdle() {
  if (m_procedure)
    m_frame.statusBar()->showMessage(Q(StatusLine(*m_procedure, m_app.GetResString(kStrNextTest))));
}

// The height is negative because y grows upwards from the top edge. At 96 dpi a view of 960 by 480
// pixels gives 960 * 254 / 96 = 2540 and -1270.
LogicalRect CVoltrinView::ClientRect() const {
  const double dpi = logicalDpiX();
  const auto units = [dpi](int pixels) { return static_cast<std::int32_t>(pixels * kUnitsPerInch / dpi); };
  return {0, 0, units(width()), -units(height())};
}

void CVoltrinView::OnDraw(QPainter& painter, const LogicalRect& r, double dpi) {
  // With no procedure yet, a fixed scale and an empty point list are drawn.
  if (!m_procedure) return DrawCurve(painter, r, dpi, 15, 0.0632, {});
  DrawCurve(painter, r, dpi, ScaleMaximum(m_app.target, m_procedure->UnitType()),
            m_procedure->VoltsPerCount(), m_procedure->Curve());
}

// Works in two passes: lines and curve under a scaled painter in 0.1 mm, then labels in device
// pixels, since the negative y scale would turn the text upside down.
void DrawCurve(QPainter& painter, const LogicalRect& r, double dpi, int maximum, double voltsPerCount,
               const std::vector<Point>& points) {
  // Pixels per logical unit: at 96 dpi about 0.378, so 100 units (1 cm) take about 38 pixels; at
  // 600 dpi about 2.362, or 236 pixels.
  const double scale = dpi / kUnitsPerInch;
  const CurveLayout layout = LayOutCurve(r, maximum, voltsPerCount, points);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Logical units of 0.1 mm, y upwards.
  painter.scale(scale, -scale);
  for (const CurveLine& l : layout.lines) {
    painter.setPen(PenOf(l.pen));
    painter.drawLine(l.x1, l.y1, l.x2, l.y2);
  }
  if (!layout.curve.empty()) {
    painter.setPen(PenOf(PenKind::kCurve));
    // Reads the layout's points in place as QPoint, which relies on CurveXY holding two ints, x
    // before y.
    painter.drawPolyline(reinterpret_cast<const QPoint*>(layout.curve.data()),
                         static_cast<int>(layout.curve.size()));
  }
  painter.restore();
  painter.setPen(Qt::black);
  const QFontMetrics metrics = painter.fontMetrics();
  for (const CurveLabel& t : layout.labels) {
    const QString text = Q(t.text);
    // The scale is applied by hand here, with y negated: at 96 dpi a label at (254, -127) lands on
    // pixel (96, 48).
    const QPointF at(t.x * scale, -t.y * scale);
    const double w = metrics.horizontalAdvance(text);
    switch (t.align) {
      case TextAlign::kCentreBelow:
        // drawText takes the baseline, so adding the ascent puts the top of the text at the point.
        painter.drawText(QPointF(at.x() - w / 2, at.y() + metrics.ascent()), text);
        break;
      case TextAlign::kRightBaseline:
        painter.drawText(QPointF(at.x() - w, at.y()), text);
        break;
      case TextAlign::kLeftBaseline:
        painter.drawText(at, text);
        break;
    }
  }
}

void CVoltrinView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  OnDraw(painter, ClientRect(), logicalDpiX());
}

// The printer's output, orientation and resolution must be set beforehand, because the painter
// starts the print job here. It ends when the painter is destroyed on return.
void CVoltrinView::OnPrint(QPrinter& printer) {
  QPainter painter(&printer);
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const double dpi = printer.resolution();
  const auto units = [dpi](int pixels) { return static_cast<std::int32_t>(pixels * kUnitsPerInch / dpi); };
  // The page's title above the picture, so that a printed curve says whose it is.
  painter.drawText(QPointF(0, painter.fontMetrics().ascent()), Q(m_title));
  OnDraw(painter, {0, 0, units(page.width()), -units(page.height())}, dpi);
}

// Guards the cast in DrawCurve: with another size, points after the first would be read from wrong
// places. The order of the fields is not checked.
static_assert(sizeof(CurveXY) == sizeof(QPoint));

CMainFrame::CMainFrame(CVoltrinApp& app) : m_app(app) {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
  QAction* print = file->addAction(QStringLiteral("&Печать..."), this, &CMainFrame::OnPrint);
  print->setShortcut(QKeySequence::Print);
  file->addAction(QStringLiteral("Пред&варительный просмотр"), this, &CMainFrame::OnPrintPreview);
  file->addAction(QStringLiteral("&Настройка печати..."), this, [this] {
    QPrinter printer;
    QPageSetupDialog(&printer, this).exec();
  });
  file->addSeparator();
  file->addAction(QStringLiteral("В&ыход"), this, &QWidget::close);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Справка"));
  help->addAction(QStringLiteral("&О проекте Voltrin..."), this, &CMainFrame::OnAbout);

  QToolBar* tools = addToolBar(QStringLiteral("Панель инструментов"));
  tools->setMovable(false);
  tools->addAction(print);
  QToolBar* bar = addToolBar(QStringLiteral("Состояние"));
  bar->setMovable(false);
  bar->addWidget(new QLabel(QStringLiteral("Состояние батареи "), bar));
  m_state = new QLineEdit(bar);
  m_state->setReadOnly(true);
  m_state->setMinimumWidth(220);
  m_state->setObjectName("state");
  bar->addWidget(m_state);
  m_start = new QPushButton(QStringLiteral("Старт"), bar);
  m_start->setObjectName("start");
  m_start->setEnabled(app.startAllowed);
  // A widget in a toolbar is shown and hidden through the action that addWidget returns, so
  // ShowStart needs this pointer rather than the button.
  m_startAction = bar->addWidget(m_start);
  statusBar()->showMessage(QString());
  m_view = new CVoltrinView(app, *this);
  setCentralWidget(m_view);
  connect(m_start, &QPushButton::clicked, this, [this] { m_view->OnStart(); });
  resize(900, 560);
}

void CMainFrame::ShowStart(bool shown) { m_startAction->setVisible(shown); }

// Asks for the action's own flag, which does not depend on the frame being on screen.
bool CMainFrame::StartShown() const { return m_startAction->isVisible(); }

bool CMainFrame::PrintToPdf(const QString& file) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  printer.setDocName(Q(m_view->Title()));
  printer.setPageOrientation(QPageLayout::Landscape);
  m_view->OnPrint(printer);
  return QFileInfo::exists(file);
}

void CMainFrame::OnPrint() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Q(m_view->Title()));
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) m_view->OnPrint(printer);
}

void CMainFrame::OnPrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  // The preview asks for a repaint whenever its page settings change, and passes the printer that
  // carries them.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { m_view->OnPrint(*p); });
  preview.exec();
}

void CMainFrame::OnAbout() {
  QDialog about(this);
  about.setWindowTitle(QStringLiteral("О проекте Voltrin"));
  auto* layout = new QVBoxLayout(&about);
  layout->addWidget(new QLabel(QStringLiteral("Тестирование батареи ЛБЗоврин"), &about));
  // A read-only line edit lets the user select and copy the version.
  auto* version = new QLineEdit(&about);
  version->setReadOnly(true);
  const ModuleVersion v = ProgramVersion();
  version->setText(Q(Format(L"%d.%d.%d.%d", v.major, v.minor, v.build, v.revision)));
  layout->addWidget(version);
  auto* ok = new QPushButton(QStringLiteral("OK"), &about);
  connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
  layout->addWidget(ok);
  about.exec();
}

}  // namespace vexo::battery
