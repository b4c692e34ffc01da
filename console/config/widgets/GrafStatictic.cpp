/*
 * Shows a lift's statistics as a bar chart over a period, in a window that moves the period and
 * selects kind and division. The window keeps the choice in m_view, has the cache read the samples
 * for the period, and then asks the chart to repaint. The chart draws in units of 0.1 mm with y
 * growing upwards, and during painting it records the rectangles that later answer tooltips. The
 * first load waits for a timer after the first show and takes the period from the server. Loading
 * runs in the GUI thread, so m_reading blocks period changes while it lasts.
 */
#include "console/config/widgets/GrafStatictic.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "common/link/errors/ErrorXML.h"
#include "console/config/widgets/ParamGraf.h"
#include "console/config/widgets/ThreadMessageEvent.h"
#include "console/model/Lift.h"
#include "platform/text/Format.h"

namespace gs = vexo::grafstat;
using vexo::OleDate;

namespace {

constexpr std::uint32_t kStrNoInfo = 6150, kStrNoData = 34087;
// Space around the plot in 0.1 mm: 200 on the left for the scale and title, 150 below for the slot
// marks.
constexpr int kMarginLeft = 200, kMarginRight = 100, kMarginTop = 100, kMarginBottom = 150;
const QSize kInitialSize(860, 520);

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }

// Day, month and two-digit year, so 2024 is passed as 24. A date that cannot be split falls back
// to default parts instead of failing.
std::wstring DayText(const wchar_t* pattern, const OleDate& t) {
  const auto p = t.ToParts().value_or(vexo::DateTimeParts{});
  return vexo::Format(pattern, p.day, p.month, p.year % 100);
}

// Texts in the 0.1-mm space: the font's height and the reference point in logical units, upright
// or turned a quarter to read upwards, placed as the alignment asks.
class LogicalText {
 public:
  enum class Align { Centre, Right };
  LogicalText(QPainter& painter, const QTransform& map) : m_painter(painter), m_map(map) {}
  static QFont Font(double scale, int height, int weight) {
    QFont f(QStringLiteral("Liberation Sans"));
    // Turns the logical height into pixels with a factor of 0.85. At 96 dpi the scale is 96 / 254
    // = 0.378, so a height of 40 becomes 13 pixels; the lower limit of 1 keeps the pixel size
    // valid.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(height * scale * 0.85))));
    f.setWeight(weight >= 700 ? QFont::ExtraBold : QFont::Normal);
    return f;
  }
  // Drawing under the chart's mapping would mirror the letters, because its y axis is flipped. So
  // only the reference point is mapped, and the text is drawn in device pixels around it. Right
  // alignment ends the text at the point, which for turned text means its upper end.
  void Draw(const QFont& font, bool turned, Align align, QPointF at, const QString& text) {
    m_painter.save();
    m_painter.resetTransform();
    m_painter.setFont(font);
    m_painter.setPen(Qt::black);  // texts keep the black of the device context, whatever the pen
    m_painter.translate(m_map.map(at));
    if (turned) m_painter.rotate(-90);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    m_painter.drawText(QPointF(align == Align::Right ? -width : -width / 2, 0), text);
    m_painter.restore();
  }

 private:
  QPainter& m_painter;
  const QTransform& m_map;
};

}  // namespace

// ---- the chart

CGrafStat::CGrafStat(const GrafStatView& view, QWidget* parent) : QWidget(parent), m_view(view) {
  setObjectName(QString::number(CGrafStatictic::kChart));
  // Qt no longer clears the background, so paintEvent has to fill the whole widget before any
  // early return.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(300, 200);
}

// One inch is 254 units, so at 96 dpi 254 units make 96 pixels. The minus sign turns y upwards
// with the origin at the top left, which is why visible points have negative y: -100 lies about 38
// pixels down.
QTransform CGrafStat::Mapping() const {
  return QTransform(logicalDpiX() / 254.0, 0, 0, -logicalDpiY() / 254.0, 0, 0);
}

// Maps the mouse point back to logical units and returns the first rectangle that holds it; the
// edges do not count. The result points into m_hot and is valid only until the next paint clears
// it.
const CGrafStat::Hot* CGrafStat::HotAt(const QPoint& point) const {
  const QPointF at = Mapping().inverted().map(QPointF(point));
  for (const Hot& h : m_hot) {
    const QRect& r = h.rect;  // top above bottom: y grows upwards
    if (at.x() > r.left() && at.x() < r.right() && at.y() < r.top() && at.y() > r.bottom()) return &h;
  }
  return nullptr;
}

std::wstring CGrafStat::TipAt(const QPoint& point) const {
  const Hot* h = HotAt(point);
  return h ? h->text.substr(0, 1023) : std::wstring();
}

// Takes over tooltip events alone. Outside the bars an old tip is hidden and the event ignored.
bool CGrafStat::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const Hot* hot = HotAt(help->pos());
  if (!hot) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // Shown while the pointer stays over the bar's hot rectangle.
  QToolTip::showText(help->globalPos(), Q(hot->text.substr(0, 1023)), this,
                     Mapping().mapRect(hot->rect.normalized()));
  return true;
}

void CGrafStat::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  // Cleared ahead of the early returns, so a chart without bars offers no tips from an earlier
  // paint.
  m_hot.clear();
  if (!m_view.loaded || !m_view.rows) return;
  const QTransform map = Mapping();
  p.setTransform(map);
  const double scale = logicalDpiY() / 254.0;
  // The widget's area in logical units. With a height of 1000 the plot runs from top = -100 down
  // to bottom = -850, so top is the larger number and heights are added to bottom.
  const QRectF client = map.inverted().mapRect(QRectF(rect()));
  const int width = static_cast<int>(client.width()), height = static_cast<int>(client.height());
  const int left = kMarginLeft, right = width - kMarginRight, top = -kMarginTop,
            bottom = -height + kMarginBottom;

  const QPen black(Qt::black, 1), grey(QColor(128, 128, 128), 1);
  const gs::Kind& kind = gs::KindOf(m_view.values.kind);
  const QColor colour(kind.colour[0], kind.colour[1], kind.colour[2]);
  const QFont a = LogicalText::Font(scale, 40, 800), b = a, c = a, d = LogicalText::Font(scale, 30, 400);
  LogicalText text(p, map);
  using Align = LogicalText::Align;

  p.setPen(black);
  text.Draw(a, true, Align::Centre, QPointF(100, (top + bottom) / 2.0), Q(StrFromRes(kind.title)));
  const std::wstring head = m_view.address + DayText(L" %02d.%02d.%02d", m_view.values.start) +
                            DayText(L"-%02d.%02d.%02d", m_view.values.end);
  text.Draw(b, false, Align::Centre, QPointF((left + right) / 2.0, -40), Q(head));
  p.setBrush(Qt::white);
  p.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)).normalized());

  const std::vector<gs::Row>& rows = *m_view.rows;
  const OleDate start = m_view.values.start, end = m_view.values.end;
  // Without a row in the period the notice is drawn on a white patch, and painting ends before the
  // scale, the bars and their hot rectangles.
  if (!gs::AnyRowIn(rows, start, end)) {
    const QFont big = LogicalText::Font(scale, 80, 800);
    const QString none = Q(StrFromRes(kStrNoInfo));
    const QPointF middle((left + right) / 2.0, (top + bottom) / 2.0);
    p.save();
    p.resetTransform();
    const QPointF at = map.map(middle);
    const QFontMetricsF fm(big);
    const double w = fm.horizontalAdvance(none);
    // The patch is in device pixels, like the text. It starts one ascent above the baseline so
    // that it covers the letters.
    p.fillRect(QRectF(at.x() - w / 2, at.y() - fm.ascent(), w, fm.height()), Qt::white);
    p.restore();
    text.Draw(big, false, Align::Centre, middle, none);
    return;
  }

  const int minutes = gs::DivisionMinutes(m_view.values.division), widthSeconds = minutes * 60;
  const double slot = widthSeconds * gs::kSecond;
  // Both passes over the slots take their values from one walk over the rows.
  const std::vector<gs::SlotValue> values = gs::SlotValues(rows, kind.counter, start, end, widthSeconds);
  // Starting from 0 gives ScaleOf a defined value even when there are no slots or all values are
  // 0.
  std::int64_t largest = 0;
  for (const gs::SlotValue& v : values) largest = std::max(largest, v.value);
  const gs::Scale s = gs::ScaleOf(largest);
  // The guards avoid a division by zero when there are no slots or the scale has no height; bars
  // are then flat.
  const double slotSize =
      values.empty() ? 0 : static_cast<double>(right - left) / static_cast<double>(values.size());
  // Logical units per counted unit. With top = -100, bottom = -850 and a scale up to 10 this is
  // 75, so a value of 4 reaches -850 + 300 = -550.
  const double vertical = s.top > 0 ? static_cast<double>(top - bottom) / static_cast<double>(s.top) : 0;

  p.setPen(grey);
  for (int i = 0; i <= s.lines; ++i) {
    const int y = bottom + static_cast<int>(static_cast<double>(i * s.step) * vertical);
    text.Draw(b, false, Align::Right, QPointF(left - 10, y), Q(vexo::Format(L"%d", i * s.step)));
    p.drawLine(left - 10, y, right, y);
  }

  p.setPen(black);
  gs::MarkWalker marks(slotSize, minutes);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const OleDate from(start.Value() + static_cast<double>(k) * slot);
    const gs::SlotValue& v = values[k];
    // Both edges are worked out from k rather than by adding up a width, so rounding does not
    // build up and neighbours share an edge. With 1900 units for 96 slots and left = 200, slot 1
    // runs from 219 to 239.
    const int x1 = left + static_cast<int>(static_cast<double>(k) * slotSize),
              x2 = left + static_cast<int>(static_cast<double>(k + 1) * slotSize);
    const int barTop = bottom + static_cast<int>(static_cast<double>(v.value) * vertical);
    const QRect bar = QRect(QPoint(x1, barTop), QPoint(x2, bottom)).normalized();
    if (v.unreliable) {
      // The cross pattern leaves its gaps transparent, so the bar is first painted white to hide
      // the grid lines behind it.
      p.setBrush(Qt::white);
      p.drawRect(bar);
      p.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
    } else {
      p.setBrush(colour);
    }
    p.drawRect(bar);
    // The hot rectangle reaches 100 units, or 1 cm, above and below the bar, so even a slot with
    // value 0 can be pointed at. It stays unnormalised because HotAt expects top above bottom.
    m_hot.push_back({QRect(QPoint(x1, barTop + 100), QPoint(x2, bottom - 100)),
                     gs::BarTip(v.value, m_view.values.kind, m_view.values.division, from)});

    const gs::Mark m = marks.At(from);
    p.drawLine(x1, bottom, x1, bottom - m.tick);
    const QFont& font = m.kind == gs::Mark::Kind::Day ? c : d;
    // The mark's text ends 20 units below the axis and reads upwards; the weekday stands 40 units
    // further right and 40 lower.
    if (!m.text.empty()) text.Draw(font, true, Align::Right, QPointF(x1, bottom - 20), Q(m.text));
    if (!m.weekday.empty()) text.Draw(c, true, Align::Right, QPointF(x1 + 40, bottom - 60), Q(m.weekday));
  }
}

// ---- the window

CGrafStatictic::CGrafStatictic(CLift& lift, GrafStaticticParts parts, QWidget* parent)
    : QDialog(parent),
      m_lift(lift),
      m_parts(std::move(parts)),
      m_ownBoxes(this),
      m_boxes(m_parts.boxes ? m_parts.boxes : &m_ownBoxes),
      m_chart(new CGrafStat(m_view, this)),
      m_progress(new QProgressBar(this)),
      m_kind(new QComboBox(this)),
      m_division(new QComboBox(this)) {
  // The samples come from the supplied factory if there is one, otherwise from parts.root, which
  // must then be set. They have to exist before the cache, which is built on them.
  m_samples =
      m_parts.samples ? m_parts.samples(this) : std::make_unique<gs::RootSamples>(*m_parts.root, this);
  m_cache = std::make_unique<gs::StatCache>(*m_samples, lift.IdDB);
  const double today = std::floor(OleDate::Now().Value());
  // A provisional period of four days, from midnight three days ago to 23:59:59 today. Dates count
  // in days, and the end is the last second that belongs to the period.
  m_view.values.start = OleDate(today - 3);
  m_view.values.end = OleDate(today + 86399 * gs::kSecond);
  m_view.rows = &m_cache->Rows();
  m_view.address = lift.GetAddress();

  setWindowFlag(Qt::WindowMaximizeButtonHint);
  m_progress->setObjectName(QString::number(kProgress));
  m_progress->setTextVisible(false);
  m_kind->setObjectName(QString::number(kKind));
  m_division->setObjectName(QString::number(kDivision));
  // The items keep the order of the arrays because their index is used directly as the kind or
  // division in m_view.
  for (const wchar_t* t : vexo::paramgraf::kKinds) m_kind->addItem(QString::fromWCharArray(t));
  for (const wchar_t* t : vexo::paramgraf::kDivisions) m_division->addItem(QString::fromWCharArray(t));

  auto* bar = new QHBoxLayout;
  const std::pair<int, QStyle::StandardPixmap> buttons[] = {{kBack, QStyle::SP_MediaSeekBackward},
                                                            {kDayBack, QStyle::SP_ArrowLeft},
                                                            {kDayForward, QStyle::SP_ArrowRight},
                                                            {kForward, QStyle::SP_MediaSeekForward},
                                                            {kParams, QStyle::SP_FileDialogDetailedView}};
  for (const auto& [id, icon] : buttons) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::number(id));
    b->setIcon(style()->standardIcon(icon));
    b->setAutoRaise(false);
    bar->addWidget(b);
    // The id is copied into the lambda under its own name, since it is a structured binding of the
    // loop and the click comes after the loop has ended.
    connect(b, &QToolButton::clicked, this, [this, id = id] { Move(id); });
  }
  bar->addSpacing(16);
  bar->addWidget(m_kind);
  bar->addWidget(m_division);
  bar->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(m_chart, 1);
  layout->addWidget(m_progress);
  resize(kInitialSize);
  UpdateControls();
  // Kind and division alter only how the rows in hand are summed and drawn, so a repaint is enough
  // and no samples are read.
  const auto readBack = [this] {
    m_view.values.kind = m_kind->currentIndex();
    m_view.values.division = m_division->currentIndex();
    m_chart->update();
  };
  // activated comes from the user's choice and not from setCurrentIndex, so UpdateControls can set
  // the boxes without running readBack on half-updated values.
  connect(m_kind, &QComboBox::activated, this, readBack);
  connect(m_division, &QComboBox::activated, this, readBack);
}

CGrafStatictic::~CGrafStatictic() = default;

// Only the first show starts the load. The timer lets the dialog appear before the reading holds
// up the GUI thread.
void CGrafStatictic::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_initialised) return;
  m_initialised = true;
  setWindowTitle(Q(m_lift.GetDisplayName()));
  QTimer::singleShot(kTimerMs, this, &CGrafStatictic::OnFirstLoad);
}

// Posting hands the event to Qt, which delivers it to customEvent in the window's own thread and
// then deletes it. Other threads can thus report progress without touching widgets.
void CGrafStatictic::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  QCoreApplication::postEvent(this, new ThreadMessageEvent(message, wParam, lParam));
}

void CGrafStatictic::customEvent(QEvent* event) {
  if (event->type() != ThreadMessageEvent::Kind()) return QDialog::customEvent(event);
  const auto* m = static_cast<ThreadMessageEvent*>(event);
  if (m->m_message == vexo::kMsgRecord)
    SetProgress(static_cast<int>(m->m_wParam), static_cast<int>(m->m_lParam));
}

// The range is set before the value because QProgressBar ignores a value outside its range.
void CGrafStatictic::SetProgress(int position, int maximum) {
  if (maximum != m_maximum) {
    m_maximum = maximum;
    m_progress->setRange(0, maximum);
  }
  m_progress->setValue(position);
}

// Asks for the last sample time and the interval, and derives the first period from them. If none
// can be derived, the user is told and the window closes; otherwise the period replaces the
// provisional one and kind 1 is selected.
void CGrafStatictic::OnFirstLoad() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  OleDate last = OleDate::Null();
  double interval = 0;
  std::optional<gs::FirstPeriod> first;
  try {
    if (m_samples->Param(m_lift.IdDB, last, interval)) first = gs::FirstPeriodOf(last, interval);
  } catch (const ErrorXML&) {
    first.reset();  // a server that fails to answer has nothing to show either
  }
  QApplication::restoreOverrideCursor();
  if (!first) {
    m_boxes->Message(StrFromRes(kStrNoData), vexo::BoxIcon::Information);
    // Queued, so the dialog closes from the event loop after this handler has returned.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return;
  }
  m_view.values.kind = 1;
  m_view.values.end = first->end;
  m_view.values.division = first->division;
  m_view.values.start = first->start;
  Reload();
  UpdateControls();
}

void CGrafStatictic::Move(int button) {
  if (m_reading) return;  // a click while the remote link pumps the window's messages
  auto& v = m_view.values;
  // The end is the last second inside the period, so one second is added for the full length. A
  // period of four days moves by exactly 4, and the new end falls one second before the old start,
  // without gap or overlap.
  const double length = v.end.Value() + gs::kSecond - v.start.Value();
  double by = 0;
  switch (button) {
    case kBack:
      by = -length;
      break;
    case kDayBack:
      by = -1;
      break;
    case kDayForward:
      by = 1;
      break;
    case kForward:
      by = length;
      break;
    case kParams: {
      // The parameters are edited in a copy, so a cancelled dialog leaves the shown period, kind
      // and division as they were.
      vexo::paramgraf::Values edited = v;
      bool taken = false;
      if (m_parts.paramGraf) {
        taken = m_parts.paramGraf(edited);
      } else {
        CParamGraf dialog(this);
        dialog.SetValues(edited);
        taken = dialog.exec() == QDialog::Accepted;
        edited = dialog.Values();
      }
      if (!taken) return;
      v = edited;
      UpdateControls();
      break;
    }
    default:
      return;
  }
  // After the parameter dialog by is still 0: the period comes from the dialog as it is, and only
  // the reload follows.
  if (by != 0) {
    v.start = OleDate(v.start.Value() + by);
    v.end = OleDate(v.end.Value() + by);
  }
  Reload();
}

// Reads the samples for the present period and repaints. The loaded flag is set up front, so after
// a failed read the chart still draws its frame with whatever rows the cache has.
void CGrafStatictic::Reload() {
  m_view.loaded = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_reading = true;
  std::wstring failure;
  try {
    m_cache->Update(m_view.values.start, m_view.values.end, [this](std::uint32_t i, std::uint32_t n) {
      SetProgress(static_cast<int>(i), static_cast<int>(n));
      m_progress->repaint();  // the one pending paint between two samples
    });
  } catch (const ErrorXML& e) {
    // A nonzero code is added as eight hexadecimal digits, so code 31 appears as (0x0000001F);
    // with code 0 the text stands alone.
    failure = e.Code() ? vexo::Format(L"%s (0x%08X)", e.Text(), e.Code()) : e.Text();
  }
  m_reading = false;
  QApplication::restoreOverrideCursor();
  // Shown after the wait cursor is gone and m_reading is reset, because the message box runs its
  // own event loop.
  if (!failure.empty()) m_boxes->Message(failure, vexo::BoxIcon::Stop);
  update();
  m_chart->update();
}

void CGrafStatictic::UpdateControls() {
  m_kind->setCurrentIndex(m_view.values.kind);
  m_division->setCurrentIndex(m_view.values.division);
}
