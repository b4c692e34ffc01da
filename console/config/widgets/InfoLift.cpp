/*
 * Shows a lift's texts in a grid of disabled controls built from a layout table. The constructor
 * takes the texts, makes a control for each layout entry and has DoDataExchange fill them in, so
 * layout, texts and controls share one index. Control and Text look a field up by its id. Both
 * ways of closing pass through Report, which hands the news on before the base class closes the
 * window.
 */
#include "console/config/widgets/InfoLift.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <utility>

InfoLift::InfoLift(int x, int y, const CLiftB& lift, bool enlarged, std::function<void()> closed,
                   QWidget* parent)
    : QDialog(parent), m_texts(vexo::InfoLiftTexts(lift)), m_closed(std::move(closed)) {
  // Closing deletes the object, so it has to be created with new; one on the stack would be
  // deleted wrongly.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QStringLiteral("Справочные параметры лифта"));
  if (enlarged) {
    QFont big = font();
    big.setPointSize(vexo::EnlargedPoints(big.pointSize()));
    setFont(big);
  }
  auto* grid = new QGridLayout(this);
  for (std::size_t i = 0; i < vexo::kInfoLiftFields; ++i) {
    const vexo::InfoLiftField& field = vexo::kInfoLiftLayout[i];
    QWidget* control = nullptr;
    switch (field.kind) {
      case vexo::InfoLiftField::Combo: {
        // An editable list that stays empty: only its edit part shows the text.
        auto* combo = new QComboBox;
        combo->setEditable(true);
        control = combo;
        break;
      }
      case vexo::InfoLiftField::Edit:
        control = new QLineEdit;
        break;
      case vexo::InfoLiftField::Note:
        control = new QPlainTextEdit;
        break;
    }
    // The object name is the layout's id in decimal, so the widget can also be found by name.
    control->setObjectName(QString::number(field.control));
    control->setEnabled(false);
    m_controls[i] = control;
    const int row = static_cast<int>(i);
    // A note is several lines high, so its label is aligned with the first line instead of the
    // middle.
    if (field.kind == vexo::InfoLiftField::Note) {
      grid->addWidget(new QLabel(QString::fromWCharArray(field.label)), row, 0, Qt::AlignTop);
      grid->addWidget(control, row, 1);
    } else {
      grid->addWidget(new QLabel(QString::fromWCharArray(field.label)), row, 0);
      grid->addWidget(control, row, 1);
    }
  }
  // The texts go in before the size is computed, and the window is moved before it is shown, so it
  // doesn't jump.
  DoDataExchange();
  adjustSize();
  move(x, y);
  show();
}

void InfoLift::DoDataExchange() {
  for (std::size_t i = 0; i < vexo::kInfoLiftFields; ++i) {
    const QString text = QString::fromStdWString(m_texts[i]);
    if (auto* combo = qobject_cast<QComboBox*>(m_controls[i]))
      combo->setEditText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(m_controls[i]))
      edit->setText(text);
    else if (auto* note = qobject_cast<QPlainTextEdit*>(m_controls[i]))
      note->setPlainText(text);
  }
}

QWidget* InfoLift::Control(int id) const {
  for (std::size_t i = 0; i < vexo::kInfoLiftFields; ++i)
    if (vexo::kInfoLiftLayout[i].control == id) return m_controls[i];
  return nullptr;
}

// An unknown id gives a null control; the casts of null fail too, and the result is an empty
// string.
QString InfoLift::Text(int id) const {
  QWidget* control = Control(id);
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* note = qobject_cast<QPlainTextEdit*>(control)) return note->toPlainText();
  return {};
}

// The callback is emptied before it is called: QDialog's close handler leads on to done(), and
// that second Report finds nothing to call.
void InfoLift::Report() {
  // The control window forgets this one before it goes.
  if (const auto closed = std::exchange(m_closed, nullptr)) closed();
}

void InfoLift::closeEvent(QCloseEvent* event) {
  Report();
  QDialog::closeEvent(event);
}

void InfoLift::done(int result) {
  Report();
  QDialog::done(result);
}
