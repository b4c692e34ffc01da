/*
 * Builds Melvik's own Qt widgets and boxes from fixed layouts in dialog units, turned into pixels
 * by the metrics of one font. A scrolling page keeps a single position; the bar, the wheel and
 * dragging each ask a rule function for the new place and then move the contents through the same
 * method. The question boxes run modally and hand back a plain answer. The connection dialog
 * checks its fields, opens a road and holds the resulting link until its caller takes it.
 */
#include "nvram/app/MelvikWidgets.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>
#include <cmath>

#include "nvram/MelvikApp.h"
#include "nvram/NvramModel.h"

namespace vexo::nvram {

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
std::wstring W(const QString& text) { return text.toStdWString(); }

// Dynamic property that carries a control's number; RefreshHighlights passes over widgets without
// it.
const char kControlId[] = "controlId";

// The parent owns the label, so callers may drop the returned pointer.
QLabel* Label(const QString& text, const QRect& r, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(r);
  return label;
}

QLineEdit* MakeEdit(const QRect& r, QWidget* parent, bool secret = false) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(r);
  if (secret) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

// Each of the four values is rounded by itself, halves away from zero: with x = 1.5, a left of 7
// gives 10.5 and so pixel 11. The right edge is therefore the rounded left plus the rounded width,
// not a rounded sum.
QRect DlgUnits::Rect(int left, int top, int width, int height) const {
  return {static_cast<int>(std::lround(left * x)), static_cast<int>(std::lround(top * y)),
          static_cast<int>(std::lround(width * x)), static_cast<int>(std::lround(height * y))};
}

QSize DlgUnits::Size(int width, int height) const {
  return {static_cast<int>(std::lround(width * x)), static_cast<int>(std::lround(height * y))};
}

// Every layout here is scaled from this font's metrics, so another family or size resizes the
// dialogs along with their text.
QFont MelvikDialogFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(8);
  return font;
}

// Follows the Windows rule for dialog units: a horizontal unit is a quarter of the average letter
// width, a vertical one an eighth of the font height.
DlgUnits DlgUnitsOf(const QFont& font) {
  const QFontMetrics m(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The 52 letters divided by 26 give twice the average width, and adding 1 before halving rounds
  // it up. An advance of 310 gives 11, then 12 / 2 = 6, so x is 1.5.
  const int average = (m.horizontalAdvance(letters) / 26 + 1) / 2;
  return {average / 4.0, m.height() / 8.0};
}

// Blocks until the box is closed. Without an active window the parent is null and the box stands
// alone.
void QtMelvikUi::Message(const std::wstring& text, Icon icon) {
  QMessageBox box(icon == Icon::kError         ? QMessageBox::Critical
                  : icon == Icon::kExclamation ? QMessageBox::Warning
                                               : QMessageBox::NoIcon,
                  QStringLiteral("Melvik"), Q(text), QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

// True only for Yes; closing the box without a choice counts as No.
bool QtMelvikUi::Ask(const std::wstring& text, const std::wstring& caption, bool questionIcon) {
  QMessageBox box(questionIcon ? QMessageBox::Question : QMessageBox::NoIcon, Q(caption), Q(text),
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  return box.exec() == QMessageBox::Yes;
}

// The code returned by exec is ignored, because the dialog is accepted for a wrong password too;
// only Result() tells them apart.
bool QtMelvikUi::CheckPassword(const std::wstring& expected) {
  CCheckPassword dlg(expected, QApplication::activeWindow());
  dlg.exec();
  return dlg.Result();
}

std::optional<std::filesystem::path> QtMelvikUi::SaveFileName(const std::wstring& offered) {
  // The tool asks itself about an existing file, for the name it really writes.
  const QString name =
      QFileDialog::getSaveFileName(QApplication::activeWindow(), {}, Q(offered), QStringLiteral("NVRam files(*.046)"),
                                   nullptr, QFileDialog::DontConfirmOverwrite);
  // An empty name means that the user cancelled.
  if (name.isEmpty()) return std::nullopt;
  return std::filesystem::path(name.toStdString());
}

std::optional<std::filesystem::path> QtMelvikUi::OpenFileName() {
  const QString name = QFileDialog::getOpenFileName(QApplication::activeWindow(), {}, {},
                                                    QStringLiteral("NVRam files(*.046)"));
  if (name.isEmpty()) return std::nullopt;
  return std::filesystem::path(name.toStdString());
}

CSTTabCtrl::CSTTabCtrl(QWidget* parent) : QTabWidget(parent) {}

void CSTTabCtrl::paintEvent(QPaintEvent* event) {
  {
    // The painter lives in its own block so that it has ended before the base class paints, as Qt
    // allows one active painter on a widget at a time.
    QPainter p(this);
    p.fillRect(rect(), QColor(kBackground));
  }
  // Without a tab there is no pane to frame.
  if (count() > 0) QTabWidget::paintEvent(event);
}

// The page is a window onto m_contents, which keeps the full height while the page itself may be
// made smaller. The model may be null, which changes how RefreshHighlights chooses. The bar stays
// disabled until a resize tells how much of the page is visible.
CDlgScrollable::CDlgScrollable(QSize full, const NvramModel* model, QWidget* parent)
    : QWidget(parent), m_contents(new QWidget(this)), m_bar(new QScrollBar(Qt::Vertical, this)), m_model(model),
      m_full(full.height()) {
  setAutoFillBackground(true);
  setFont(MelvikDialogFont());
  resize(full);
  m_contents->resize(full);
  m_bar->setEnabled(false);
  // The bar's own step is replaced by the page's rule before the value moves.
  connect(m_bar, &QScrollBar::actionTriggered, this, [this](int action) {
    int code = -1;
    // Qt has already moved the slider position here but not yet the value, so setting the position
    // again decides where the bar ends up.
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = kLineUp; break;
      case QAbstractSlider::SliderSingleStepAdd: code = kLineDown; break;
      case QAbstractSlider::SliderPageStepSub: code = kPageUp; break;
      case QAbstractSlider::SliderPageStepAdd: code = kPageDown; break;
      case QAbstractSlider::SliderMove: code = kThumbTrack; break;
      default:
        // Top and bottom are codes the page ignores.
        m_bar->setSliderPosition(m_pos);
        return;
    }
    // ScrollMove gives a distance, not a place, hence the added m_pos. Qt then makes this position
    // the bar's value, and the valueChanged handler below moves the contents.
    m_bar->setSliderPosition(m_pos + ScrollMove(code, m_pos, Steps(), m_bar->sliderPosition()));
  });
  connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
    if (value != m_pos) MoveBy(value - m_pos);
  });
}

// Worked out anew on each call, so a changed visible height counts at once.
ScrollSteps CDlgScrollable::Steps() const { return ScrollStepsOf(m_full, m_client); }

// The one place that changes m_pos, keeping the bar and the contents in step with it. The distance
// is not limited here, so callers must pass one that already fits the page.
void CDlgScrollable::MoveBy(int d) {
  if (d == 0) return;
  m_pos += d;
  {
    // Without the block, setting the bar would come back through valueChanged.
    const QSignalBlocker block(m_bar);
    m_bar->setValue(m_pos);
  }
  // The contents move up as the position grows: at 40 their top edge lies at -40.
  m_contents->move(0, -m_pos);
}

void CDlgScrollable::Scroll(int code, int thumb) { MoveBy(ScrollMove(code, m_pos, Steps(), thumb)); }

// Returns whether the page moved, so false also means that it already stood at the end.
bool CDlgScrollable::Wheel(int delta) {
  const int d = WheelMove(delta, m_pos, Steps());
  MoveBy(d);
  return d != 0;
}

void CDlgScrollable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_client = height();
  const int width = m_bar->sizeHint().width();
  m_bar->setGeometry(this->width() - width, 0, width, m_client);
  const ScrollSteps s = Steps();
  const QSignalBlocker block(m_bar);
  // A page that fits entirely may give a maximum below zero, which the bar must not get as its
  // upper end.
  m_bar->setRange(0, std::max(s.max, 0));
  m_bar->setPageStep(m_client);
  m_bar->setValue(m_pos);
  // Disabled rather than hidden when there is nothing to scroll.
  m_bar->setEnabled(s.max > 0);
  // The contents keep their full width beneath the bar, so the bar has to stay on top of them.
  m_bar->raise();
}

void CDlgScrollable::wheelEvent(QWheelEvent* event) {
  Wheel(event->angleDelta().y());
  // Accepted even when nothing moved, so that the wheel does not go on to a parent widget at the
  // end of the page.
  event->accept();
}

// Starts a drag of the page with the left button. The mouse is grabbed so that moves and the
// release still arrive when the pointer leaves the page; each path that clears m_dragging must
// release it again.
void CDlgScrollable::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_dragging = true;
  m_lastY = event->position().toPoint().y();
  grabMouse();
}

void CDlgScrollable::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return QWidget::mouseMoveEvent(event);
  const int y = event->position().toPoint().y();
  // DragTo returns the new position, while MoveBy wants a distance. Only the step since the last
  // event counts: moving from 100 to 90 and on to 85 passes 100 and 90, then 90 and 85.
  MoveBy(DragTo(m_pos, m_lastY, y, Steps()) - m_pos);
  m_lastY = y;
}

void CDlgScrollable::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragging) {
    m_dragging = false;
    releaseMouse();
  }
  QWidget::mouseReleaseEvent(event);
}

// Ends a drag that is cut short by the loss of focus, as the grab would otherwise keep the mouse
// on this page.
void CDlgScrollable::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (m_dragging) {
    m_dragging = false;
    releaseMouse();
  }
}

// Recolours the numbered controls at any depth of the contents. With a model each control is
// judged by its number and the model; without one only the last entry of HighlightedControls() is
// lit, so that list must not be empty.
void CDlgScrollable::RefreshHighlights() {
  for (QWidget* w : m_contents->findChildren<QWidget*>()) {
    const QVariant id = w->property(kControlId);
    if (!id.isValid()) continue;
    const bool on = m_model ? Highlighted(id.toInt(), *m_model) : id.toInt() == HighlightedControls().back();
    // Starting from the parent's palette, not the control's own, takes away an earlier highlight
    // when the control is no longer lit.
    QPalette palette = w->parentWidget()->palette();
    if (on) palette.setColor(QPalette::Window, QColor(kHighlight));
    // A widget paints its Window colour itself only with this switch on, so it goes with the
    // highlight.
    w->setAutoFillBackground(on);
    w->setPalette(palette);
  }
}

// The label hangs on Contents(), which the base constructor has already made, and so scrolls with
// the page. There is no model behind this page.
CError::CError(QWidget* parent)
    : CDlgScrollable(DlgUnitsOf(MelvikDialogFont()).Size(521, 232), nullptr, parent),
      m_text(Label(QStringLiteral("В системных значениях NVRAM ЛБ обнаружена ошибка.\r\nОбновите прошивку ЛБ и "
                                  "повторно запустите Melvik."),
                   DlgUnitsOf(MelvikDialogFont()).Rect(135, 27, 239, 160), Contents())) {
  m_text->setWordWrap(true);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void CError::SetText(const std::wstring& text) { m_text->setText(Q(text)); }
QString CError::Text() const { return m_text->text(); }

CLoadTab::CLoadTab(QWidget* parent) : QWidget(parent), m_bar(new QProgressBar(this)) {
  const DlgUnits du = DlgUnitsOf(MelvikDialogFont());
  setAutoFillBackground(true);
  resize(du.Size(521, 301));
  m_bar->setGeometry(du.Rect(5, 137, 512, 14));
  m_bar->setRange(0, 31);
  // Starts one step in, so the bar is not empty before the first progress arrives.
  m_bar->setValue(1);
  m_bar->setTextVisible(false);
}

// Only the strike-out is changed; family and size stay those the window already has.
void SetStrikeOutFont(QWidget* window) {
  QFont font = window->font();
  font.setStrikeOut(true);
  window->setFont(font);
  window->update();
}

// Asks for a password and compares it with the expected one exactly, letter case included. The
// comparison happens once, on the OK button, and its outcome is stored before the dialog closes,
// so that it can be read after exec.
CCheckPassword::CCheckPassword(std::wstring expected, QWidget* parent)
    : QDialog(parent), m_expected(std::move(expected)) {
  const QFont font = MelvikDialogFont();
  const DlgUnits du = DlgUnitsOf(font);
  setFont(font);
  setWindowTitle(QStringLiteral("Пароль"));
  setFixedSize(du.Size(186, 42));
  m_edit = MakeEdit(du.Rect(5, 5, 120, 14), this, true);
  auto* ok = new QPushButton(QStringLiteral("Продолжить"), this);
  ok->setGeometry(du.Rect(130, 5, 50, 15));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отменить"), this);
  cancel->setGeometry(du.Rect(130, 20, 50, 14));
  connect(ok, &QPushButton::clicked, this, [this] {
    // A wrong password closes the dialog as well; there is no second try inside it.
    m_result = W(m_edit->text()) == m_expected;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    m_result = false;
    reject();
  });
}

ConnectionDialog::ConnectionDialog(CMelvikApp& app, IMelvikRoads& roads, IMelvikUi& ui, QWidget* parent)
    : QDialog(parent), m_app(app), m_roads(roads), m_ui(ui) {
  const QFont font = MelvikDialogFont();
  const DlgUnits du = DlgUnitsOf(font);
  setFont(font);
  setWindowTitle(QStringLiteral("Melvik connection dialog"));
  setFixedSize(du.Size(343, 134));
  auto* cloud = new QGroupBox(QStringLiteral("Подключение через облако"), this);
  cloud->setGeometry(du.Rect(7, 7, 149, 121));
  auto* direct = new QGroupBox(QStringLiteral("Подключение напрямую"), this);
  direct->setGeometry(du.Rect(163, 7, 173, 121));
  // Keeps letters out while typing, but an empty field passes, so the number is still checked on
  // connecting.
  const auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);

  Label(QStringLiteral("Идентификатор"), du.Rect(7, 14, 135, 8), cloud);
  cloudIdent = MakeEdit(du.Rect(7, 24, 135, 14), cloud);
  cloudIdent->setValidator(digits);
  Label(QStringLiteral("Ключ"), du.Rect(7, 44, 135, 8), cloud);
  cloudKey = MakeEdit(du.Rect(7, 54, 135, 14), cloud, true);
  auto* cloudButton = new QPushButton(QStringLiteral("Подключиться через облако"), cloud);
  cloudButton->setGeometry(du.Rect(7, 98, 135, 16));

  Label(QStringLiteral("Идентификатор"), du.Rect(7, 14, 159, 8), direct);
  directIdent = MakeEdit(du.Rect(7, 24, 159, 14), direct);
  directIdent->setValidator(digits);
  Label(QStringLiteral("IP-адрес"), du.Rect(7, 42, 100, 8), direct);
  directIp = MakeEdit(du.Rect(7, 52, 100, 14), direct);
  // Limits each part to 0-255 without leading zeros, yet accepts an unfinished address such as
  // "192.168." so that it can be typed. ConnectDirect therefore checks for completeness.
  directIp->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){0,3}"
                                        "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?")),
      this));
  Label(QStringLiteral("Порт"), du.Rect(112, 42, 54, 8), direct);
  directPort = MakeEdit(du.Rect(112, 52, 54, 14), direct);
  // An empty field or a lone 0 can still stand here as unfinished input; PortFromText decides on
  // connecting.
  directPort->setValidator(new QIntValidator(1, 65535, this));
  Label(QStringLiteral("Ключ"), du.Rect(7, 70, 159, 8), direct);
  directKey = MakeEdit(du.Rect(7, 80, 159, 14), direct, true);
  auto* directButton = new QPushButton(QStringLiteral("Подключится напрямую"), direct);
  directButton->setGeometry(du.Rect(7, 98, 159, 16));

  connect(cloudButton, &QPushButton::clicked, this, &ConnectionDialog::ConnectCloud);
  connect(directButton, &QPushButton::clicked, this, &ConnectionDialog::ConnectDirect);
}

void ConnectionDialog::Opened(std::unique_ptr<IMelvikLink> link) {
  // None: the road said why in its box, and the dialog stays with its fields for another try.
  if (!link) return;
  // The link is stored before accept() ends the dialog's loop, as the caller takes it right after
  // exec. The access changes only once there is a link.
  m_link = std::move(link);
  m_app.m_access = 2;
  accept();
}

// Checks the key first and then the number, stopping with one message at the first that fails. The
// application's line and mode are filled in before the road opens, because the road is handed the
// application.
void ConnectionDialog::ConnectCloud() {
  const std::wstring key = W(cloudKey->text());
  if (!IsKeyAcceptable(key)) return m_ui.Message(m_app.GetResString(17164), IMelvikUi::Icon::kExclamation);
  const auto ident = UnitIdentFromText(W(cloudIdent->text()));
  if (!ident) return m_ui.Message(m_app.GetResString(17165), IMelvikUi::Icon::kExclamation);
  m_app.m_line.ident = *ident;
  m_app.m_line.cloud = true;
  m_app.m_start.mode = MelvikMode::Cloud;
  Opened(m_roads.OpenCloud(m_app, *ident, key));
}

// Works like ConnectCloud, but the key only has to be non-empty here, and the address and port are
// checked after the number. Nothing is written to the application until all four fields have
// passed.
void ConnectionDialog::ConnectDirect() {
  const std::wstring key = W(directKey->text());
  if (key.empty()) return m_ui.Message(m_app.GetResString(17164), IMelvikUi::Icon::kExclamation);
  const auto ident = UnitIdentFromText(W(directIdent->text()));
  if (!ident) return m_ui.Message(m_app.GetResString(17165), IMelvikUi::Icon::kExclamation);
  const QString ip = directIp->text();
  if (ip.count(QLatin1Char('.')) != 3 || ip.endsWith(QLatin1Char('.')))
    return m_ui.Message(m_app.GetResString(17333), IMelvikUi::Icon::kExclamation);
  const auto port = PortFromText(W(directPort->text()));
  if (!port) return m_ui.Message(m_app.GetResString(17332), IMelvikUi::Icon::kExclamation);
  m_app.m_line.ident = *ident;
  m_app.m_line.ip = W(ip);
  m_app.m_line.port = *port;
  m_app.m_start.mode = MelvikMode::Direct;
  Opened(m_roads.OpenDirect(m_app, *ident, W(ip), *port, key));
}

CAboutDlg::CAboutDlg(const std::wstring& version, QWidget* parent) : QDialog(parent) {
  const QFont font = MelvikDialogFont();
  const DlgUnits du = DlgUnitsOf(font);
  setFont(font);
  setWindowTitle(QStringLiteral("О Melvik"));
  setFixedSize(du.Size(170, 62));
  Label(QStringLiteral("Melvik"), du.Rect(40, 10, 119, 8), this);
  auto* field = MakeEdit(du.Rect(40, 22, 119, 14), this);
  // Read-only rather than a label, so the version can be selected and copied.
  field->setReadOnly(true);
  field->setText(Q(version));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(du.Rect(113, 41, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace vexo::nvram
