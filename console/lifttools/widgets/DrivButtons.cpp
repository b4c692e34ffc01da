/*
 * Paints the small controls for talk direction, voice state, cabin and sound level. Apart from the
 * voice state, which SetState pushes in, the pictures fetch their values from Source callbacks at
 * paint time, so a change shows at the next repaint. User input leaves through two paths: a click
 * on CDirectGGS goes to DirectTalkClick, and dragging the marker of CLevelGGSLoud goes to
 * setCriterion. The paint handlers don't call QPushButton's, so no button frame appears. Both
 * level widgets share XAt and DrawLevelScale.
 */
#include "console/lifttools/widgets/DrivButtons.h"

#include <QMouseEvent>
#include <QPainter>

#include "console/lifttools/drivlift/DrivRules.h"

namespace vexo::drivlift {

namespace {
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kYellow(255, 255, 0), kBlue(0, 0, 255), kTeal(0, 128, 128);

// Multiplies before dividing, so whole-number division loses less than a pixel. With left 5 and
// width 110, 50 gives 60 and 100 gives 115, one past QRect's right() of 114.
int XAt(const QRect& scale, int percent) { return scale.left() + scale.width() * percent / 100; }
}  // namespace

// The click is swallowed before the box sees it.
CDirectGGS::CDirectGGS(std::atomic<std::int32_t>& direction, std::function<bool()> directOption,
                       std::function<void()> post, QWidget* parent)
    : QPushButton(parent),
      m_direction(direction),
      m_directOption(std::move(directOption)),
      m_post(std::move(post)) {
  connect(this, &QPushButton::clicked, this, [this] { OnClicked(); });
}

void CDirectGGS::OnClicked() {
  // An unset option counts as off. When the rule returns no text, the label stays as it was.
  if (const auto text = DirectTalkClick(m_directOption && m_directOption(), m_direction, m_post))
    setText(QString::fromStdWString(*text));
}

CStatusVoice::CStatusVoice(QWidget* parent) : QPushButton(parent) {
  setFixedSize(32, 32);
  // An explicit hide keeps the button out of sight when its parent is shown, until SetState asks
  // for it.
  hide();
}

void CStatusVoice::SetState(int state) {
  m_state = state;
  if (VoiceStatusShown(state)) {
    // isHidden tells whether this widget itself was hidden, whatever its parent does, so show and
    // hide run just on a real change. The update is needed because the picture can change while
    // the button stays visible.
    if (isHidden()) show();
    update();
  } else if (!isHidden()) {
    hide();
  }
}

void CStatusVoice::paintEvent(QPaintEvent*) {
  // Pictures exist for states 0, 1 and 2; anything else leaves the widget blank.
  if (m_state >= 3 || m_state < 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // An ear while listening, a mouth while talking, the mouth with waves when speech is heard.
  painter.setPen(QPen(Qt::black, 2));
  if (m_state == 0) {
    painter.setBrush(QColor(80, 140, 220));
    painter.drawEllipse(QRect(8, 4, 16, 24));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This one
    // starts at the top and runs 180 degrees down the left side.
    painter.drawArc(QRect(12, 10, 8, 12), 90 * 16, 180 * 16);
  } else {
    painter.setBrush(QColor(220, 60, 60));
    painter.drawEllipse(QRect(4, 10, 16, 12));
    if (m_state == 2) {
      // From 60 degrees below to 60 above the horizontal, so both waves open away from the mouth.
      painter.drawArc(QRect(16, 8, 8, 16), -60 * 16, 120 * 16);
      painter.drawArc(QRect(20, 4, 10, 24), -60 * 16, 120 * 16);
    }
  }
}

CStatusCabin::CStatusCabin(Source source, QWidget* parent)
    : QPushButton(parent), m_source(std::move(source)) {
  setFixedSize(32, 32);
}

void CStatusCabin::paintEvent(QPaintEvent*) {
  // A callback that isn't set reads as type 0, voice off and picture 0.
  const std::int32_t type = m_source.unitType ? m_source.unitType() : 0;
  if (!CabinPictureShown(type, m_source.voiceOn && m_source.voiceOn())) return;
  const int index = m_source.pictureIndex ? m_source.pictureIndex() : 0;
  if (index < 0 || index > 32) return;
  QPainter painter(this);
  // A cabin with its doors opened by the picture index's eighths.
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(QColor(200, 200, 200));
  painter.drawRect(QRect(4, 2, 24, 28));
  // Index 0 gives two panels 11 wide that meet at x = 16. Index 8 gives a gap of 16 and panels 3
  // wide, and index 9 is closed again. Index 32 gives 32 % 9 = 5, a gap of 10.
  const int gap = (index % 9) * 2;
  painter.setBrush(QColor(120, 120, 140));
  painter.drawRect(QRect(5, 3, 11 - gap / 2, 26));
  painter.drawRect(QRect(16 + gap / 2, 3, 11 - gap / 2, 26));
}

// Draws 21 ticks, one for every 5 percent, below the scale. Even ticks are long and carry a
// number, 0 to 100 in tens. The caller must leave room under the rectangle, because ticks and text
// lie outside it.
void DrawLevelScale(QPainter& painter, const QRect& scale, int tickLong, int tickShort) {
  QFont font(QStringLiteral("Arial"));
  // Whole-number division makes this 11 pixels.
  font.setPixelSize(300 * 96 / 2540);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const int w = scale.width();
  for (int i = 0; i <= 20; ++i) {
    const int x = scale.left() + i * w / 20;
    const bool even = i % 2 == 0;
    painter.drawLine(x, scale.bottom(), x, scale.bottom() + (even ? tickLong : tickShort));
    if (!even) continue;
    // Save and restore undo the shift and the turn, which would otherwise add up from label to
    // label. Turned by 90 degrees, the text runs downwards, so neighbours don't collide.
    painter.save();
    painter.translate(x + 3, scale.bottom() + tickLong + 2);
    painter.rotate(90);
    painter.drawText(0, 0, QString::number(i * 5));
    painter.restore();
  }
}

CLevelGGS::CLevelGGS(Source source, QWidget* parent) : QPushButton(parent), m_source(std::move(source)) {}

// The 10 pixels on top are exactly the height of the yellow bar; the 24 below take the ticks and
// numbers.
QRect CLevelGGS::ScaleRect() const { return rect().adjusted(5, 10, -5, -24); }

void CLevelGGS::paintEvent(QPaintEvent*) {
  const int level = m_source.level ? m_source.level() : 0;
  const bool shown =
      (m_source.valid && m_source.valid()) && LevelVisible(level, m_source.anyRight && m_source.anyRight());
  if (!shown) return;
  QPainter painter(this);
  const QRect scale = ScaleRect();
  const int split = XAt(scale, level);
  painter.fillRect(QRect(QPoint(scale.left(), scale.top()), QPoint(split, scale.bottom())), kRed);
  // Both rectangles include the split column, and green is painted last, so that column is green.
  painter.fillRect(QRect(QPoint(split, scale.top()), QPoint(scale.right(), scale.bottom())), kGreen);
  // 101 stands for no value: it fails the test below, and no bar is drawn.
  const int second = m_source.second ? m_source.second() : 101;
  if (second <= 100)
    painter.fillRect(
        QRect(QPoint(scale.left(), scale.top() - 10), QPoint(XAt(scale, second), scale.top() - 1)), kYellow);
  DrawLevelScale(painter, scale, 4, 2);
}

CLevelGGSLoud::CLevelGGSLoud(Source source, QWidget* parent)
    : QPushButton(parent), m_source(std::move(source)) {
  // Without tracking, Qt sends move events just while a button is down, and the cursor couldn't
  // change on hovering.
  setMouseTracking(true);
}

QRect CLevelGGSLoud::ScaleRect() const { return rect().adjusted(5, 5, -5, -30); }

// The marker can be gripped 3 pixels to either side. With left 5, width 200 and criterion 40 it
// stands at 85, so 82 to 88 hit. A source that sets markerVisible must also set criterion, which
// is called here unchecked.
bool CLevelGGSLoud::OnMarker(const QPoint& point) const {
  if (!m_source.markerVisible || !m_source.markerVisible()) return false;
  const QRect scale = ScaleRect();
  const int x = XAt(scale, m_source.criterion());
  return point.x() >= x - 3 && point.x() <= x + 3 && point.y() >= scale.top() && point.y() <= scale.bottom();
}

void CLevelGGSLoud::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect scale = ScaleRect();
  painter.setPen(Qt::black);
  painter.drawRect(scale);
  const int criterion = m_source.criterion ? m_source.criterion() : 0;
  const bool visible = m_source.markerVisible && m_source.markerVisible();
  // A criterion outside 1 to 100 leaves the bare frame and the scale, without colours or markers.
  if (visible && criterion >= 1 && criterion <= 100) {
    const int split = XAt(scale, criterion);
    painter.fillRect(QRect(QPoint(scale.left(), scale.top()), QPoint(split, scale.bottom())), kRed);
    painter.fillRect(QRect(QPoint(split, scale.top()), QPoint(scale.right(), scale.bottom())), kGreen);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawRect(QRect(QPoint(split - 3, scale.top() - 3), QPoint(split + 3, scale.bottom() + 3)));
    // The defaults, -1 here and 101 for the second marker, fall outside the drawn range, so an
    // unset callback draws nothing.
    const int first = m_source.marker1 ? m_source.marker1() : -1;
    if (first >= 0 && first <= 100) {
      painter.setPen(QPen(kBlue, 2));
      painter.drawRect(
          QRect(QPoint(XAt(scale, first) - 2, scale.top()), QPoint(XAt(scale, first) + 2, scale.bottom())));
    }
    const int second = m_source.marker2 ? m_source.marker2() : 101;
    if (second <= 100) {
      painter.setPen(QPen(kTeal, 2));
      painter.drawRect(
          QRect(QPoint(XAt(scale, second) - 2, scale.top()), QPoint(XAt(scale, second) + 2, scale.bottom())));
    }
  }
  DrawLevelScale(painter, scale, 10, 5);
}

void CLevelGGSLoud::mousePressEvent(QMouseEvent* event) {
  // A press on the marker is kept from QPushButton, so the button doesn't go down and a drag can't
  // end as a click.
  if (event->button() == Qt::LeftButton && OnMarker(event->position().toPoint())) {
    m_dragging = true;
    event->accept();
    return;
  }
  QPushButton::mousePressEvent(event);
}

void CLevelGGSLoud::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (m_dragging) {
    const QRect scale = ScaleRect();
    const int value = LevelFromDrag(point.x() - scale.left(), scale.width());
    // The value is read back from the source, so setCriterion runs on a real change and not for
    // every pixel moved. The source has to return the new value at once, as the repaint reads it
    // too.
    if (value != m_source.criterion()) {
      m_source.setCriterion(value);
      update();
    }
    return;
  }
  m_hover = OnMarker(point);
  setCursor(m_hover ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void CLevelGGSLoud::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragging) {
    // The base class didn't see the press, so it isn't given the release either.
    m_dragging = false;
    return;
  }
  QPushButton::mouseReleaseEvent(event);
}

}  // namespace vexo::drivlift
