/*
 * Gives the configuration editors a common window whose controls are kept in m_controls under
 * numeric ids, so that the logic can read and write them without knowing the widget types. Each
 * input control reports through m_changed with its id. The ways out run through Finish, which
 * calls the function set by SetEnds and closes the window if the answer allows it. A derived
 * dialog adds its controls first and has to call SetEnds before the user can leave.
 */
#include "console/config/widgets/EditorDialog.h"

#include "console/views/OwnerDrawn.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vexo {

TimeOrNone::TimeOrNone(QWidget* parent) : QWidget(parent), m_box(new QCheckBox), m_edit(new QTimeEdit) {
  m_edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_box);
  row->addWidget(m_edit, 1);
  // Matches the unticked box; from here on the toggle handler keeps the two in step.
  m_edit->setEnabled(false);
  connect(m_box, &QCheckBox::toggled, this, [this](bool on) {
    m_edit->setEnabled(on);
    emit changed();
  });
  connect(m_edit, &QTimeEdit::timeChanged, this, [this] { emit changed(); });
}

std::wstring TimeOrNone::Text() const {
  // An unticked box gives empty text, whatever time the disabled edit still shows.
  if (!m_box->isChecked()) return {};
  return m_edit->time().toString(QStringLiteral("HH:mm:ss")).toStdWString();
}

// Text that does not fit the format unticks the box: "07:30:00" ticks it and sets the time, while
// "07:30" or an empty text leaves the old time in the edit but makes Text() empty.
void TimeOrNone::SetText(const std::wstring& text) {
  const QTime time = QTime::fromString(QString::fromStdWString(text), QStringLiteral("HH:mm:ss"));
  m_box->setChecked(time.isValid());
  if (time.isValid()) m_edit->setTime(time);
}

EditorDialog::EditorDialog(const QString& title, DialogBoxes* boxes, std::function<void(int)> changed,
                           QWidget* parent)
    : QDialog(parent),
      m_grid(new QGridLayout),
      m_ownBoxes(this),
      m_boxes(boxes ? boxes : &m_ownBoxes),
      m_changed(std::move(changed)) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(m_grid);
}

// An empty function makes Finish return at once, so that way out then leaves the dialog open.
void EditorDialog::SetEnds(End onOk, End onCancel, End onClose) {
  m_onOk = std::move(onOk);
  m_onCancel = std::move(onCancel);
  m_onClose = std::move(onClose);
}

QLineEdit* EditorDialog::AddEdit(int control) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::number(control));
  // textChanged also fires when SetText changes the content, so filling a dialog reports changes
  // too. The same holds for the editable lists, notes and times, but not for check boxes and fixed
  // lists.
  connect(edit, &QLineEdit::textChanged, this, [this, control] { m_changed(control); });
  m_controls[control] = edit;
  return edit;
}

QCheckBox* EditorDialog::AddCheck(int control, const QString& label) {
  auto* box = new QCheckBox(label);
  box->setObjectName(QString::number(control));
  // clicked comes from the user's action, so SetCheck raises no change report.
  connect(box, &QCheckBox::clicked, this, [this, control] { m_changed(control); });
  m_controls[control] = box;
  return box;
}

QComboBox* EditorDialog::AddList(int control, const QStringList& items) {
  auto* list = new QComboBox;
  list->setObjectName(QString::number(control));
  list->addItems(items);
  // A combo box selects its first item when it is filled; this takes the choice back, so that
  // GetIndex gives -1 until something is chosen.
  list->setCurrentIndex(-1);
  connect(list, &QComboBox::activated, this, [this, control] { m_changed(control); });
  m_controls[control] = list;
  return list;
}

QComboBox* EditorDialog::AddEditableList(int control, const QStringList& items, QComboBox* list) {
  // The caller may pass a box of a derived class, as the lift editor does with CLastBox.
  if (!list) list = new QComboBox;
  list->setObjectName(QString::number(control));
  list->setEditable(true);
  // Typed text stays in the field and is not added to the items on Enter.
  list->setInsertPolicy(QComboBox::NoInsert);
  list->addItems(items);
  // Done before the connection below, so building the list reports no change.
  list->setCurrentIndex(-1);
  connect(list, &QComboBox::editTextChanged, this, [this, control] { m_changed(control); });
  m_controls[control] = list;
  return list;
}

QPlainTextEdit* EditorDialog::AddNote(int control, QPlainTextEdit* note) {
  if (!note) note = new QPlainTextEdit;
  note->setObjectName(QString::number(control));
  connect(note, &QPlainTextEdit::textChanged, this, [this, control] { m_changed(control); });
  m_controls[control] = note;
  return note;
}

// For widgets that report no change, such as labels, groups and buttons with handlers of their
// own. An id used twice ends up pointing to the later widget.
void EditorDialog::Register(int control, QWidget* widget) {
  widget->setObjectName(QString::number(control));
  m_controls[control] = widget;
}

void EditorDialog::Show(int control, bool shown) {
  if (QWidget* w = Control(control)) w->setVisible(shown);
}

TimeOrNone* EditorDialog::AddTime(int control) {
  auto* time = new TimeOrNone;
  time->setObjectName(QString::number(control));
  connect(time, &TimeOrNone::changed, this, [this, control] { m_changed(control); });
  m_controls[control] = time;
  return time;
}

void EditorDialog::AddButtons(const QString& cancelText, bool cursorButtons) {
  const bool hand = cursorButtons && vexo::views::HandCursorButtons();
  auto* save = new vexo::views::CCursButton(QStringLiteral("Сохранить"), hand);
  save->setObjectName(QStringLiteral("1"));
  save->setDefault(true);
  auto* cancel = new vexo::views::CCursButton(cancelText, hand);
  cancel->setObjectName(QStringLiteral("2"));
  // With focus on this button, Enter is then passed on to the dialog, where it saves instead of
  // pressing the button.
  cancel->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(save);
  row->addWidget(cancel);
  // Relies on the vertical layout set in the constructor; a derived dialog must not replace it.
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
  connect(save, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void EditorDialog::Row(const QString& label, QWidget* field) {
  const int row = m_grid->rowCount();
  m_grid->addWidget(new QLabel(label), row, 0);
  m_grid->addWidget(field, row, 1);
}

void EditorDialog::Row(QWidget* left, QWidget* right) {
  const int row = m_grid->rowCount();
  m_grid->addWidget(left, row, 0);
  m_grid->addWidget(right, row, 1);
}

void EditorDialog::Row(QWidget* field) { m_grid->addWidget(field, m_grid->rowCount(), 0, 1, 2); }

// Gives null for an unknown id. The accessors below check for that, so a write to a missing
// control does nothing and a read gives an empty or neutral value.
QWidget* EditorDialog::Control(int control) const {
  const auto c = m_controls.find(control);
  return c == m_controls.end() ? nullptr : c->second;
}

void EditorDialog::Finish(const End& end) {
  // A box of the question must not start a second close from under itself.
  if (m_closing || !end) return;
  m_closing = true;
  const EditorEnd result = end();
  // Cleared before the result is looked at, so that after Stay the user can try to leave again.
  m_closing = false;
  // Calls done() directly, because accept() would start the way out anew. Stay matches neither
  // test and leaves the window open.
  if (result == EditorEnd::Ok) QDialog::done(QDialog::Accepted);
  if (result == EditorEnd::Cancel) QDialog::done(QDialog::Rejected);
}

void EditorDialog::closeEvent(QCloseEvent* event) {
  // The window goes only when the way out ends the dialog.
  event->ignore();
  // The event stays ignored even on success; it is done() inside Finish that hides the window.
  Finish(m_onClose);
}

void EditorDialog::keyPressEvent(QKeyEvent* event) {
  // Without a default button Qt's dialog would let Enter do nothing; here it is the way out of OK.
  if (!event->modifiers() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

std::wstring EditorDialog::GetText(int control) const {
  QWidget* w = Control(control);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdWString();
  if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText().toStdWString();
  if (auto* note = qobject_cast<QPlainTextEdit*>(w)) return note->toPlainText().toStdWString();
  if (auto* time = qobject_cast<TimeOrNone*>(w)) return time->Text();
  return {};
}

// A fixed list can show nothing but its items: with "Лифт" and "Эскалатор" in it, "Эскалатор"
// selects index 1, while a text that is not found gives -1 and clears the choice. An editable list
// takes the text as it is.
void EditorDialog::SetText(int control, const std::wstring& text) {
  QWidget* w = Control(control);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(QString::fromStdWString(text));
  if (auto* list = qobject_cast<QComboBox*>(w)) {
    if (list->isEditable())
      list->setEditText(QString::fromStdWString(text));
    else
      list->setCurrentIndex(list->findText(QString::fromStdWString(text)));
  }
  if (auto* note = qobject_cast<QPlainTextEdit*>(w)) note->setPlainText(QString::fromStdWString(text));
  if (auto* time = qobject_cast<TimeOrNone*>(w)) time->SetText(text);
}

// Works on the common button base, so a missing control and a button that cannot be checked both
// read as false.
bool EditorDialog::GetCheck(int control) const {
  auto* box = qobject_cast<QAbstractButton*>(Control(control));
  return box && box->isChecked();
}

void EditorDialog::SetCheck(int control, bool checked) {
  if (auto* box = qobject_cast<QAbstractButton*>(Control(control))) box->setChecked(checked);
}

int EditorDialog::GetIndex(int control) const {
  auto* list = qobject_cast<QComboBox*>(Control(control));
  // -1 stands both for no choice and for an id that is not a list.
  return list ? list->currentIndex() : -1;
}

void EditorDialog::SetIndex(int control, int index) {
  if (auto* list = qobject_cast<QComboBox*>(Control(control))) list->setCurrentIndex(index);
}

void EditorDialog::Enable(int control, bool enabled) {
  if (QWidget* w = Control(control)) w->setEnabled(enabled);
}

void EditorDialog::Focus(int control) {
  if (QWidget* w = Control(control)) {
    w->setFocus();
    // Selects the old text, so that typing replaces it.
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
  }
}

}  // namespace vexo
