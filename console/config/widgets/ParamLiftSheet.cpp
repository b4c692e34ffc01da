/*
 * Builds a tabbed sheet from the pages its logic offers and passes values between the widgets and
 * that logic by control number. BuildPage makes the widgets of a page, and Add registers and wires
 * them. The first page is filled in the constructor, the others on their first visit. An edit runs
 * through Changed to the page's logic and then enables Apply. Leaving a tab, applying and
 * cancelling are put to the logic, and the sheet follows its answer. m_current is the page the
 * checks refer to, and m_switching mutes tab changes made by the code itself.
 */
#include "console/config/widgets/ParamLiftSheet.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "console/config/widgets/LastControls.h"

namespace pl = vexo::pl;

namespace vexo {

namespace {

// The reference page leaves the switch and takes the last return, so a value outside the
// enumeration gets that caption too.
QString Caption(ParamPageKind kind) {
  switch (kind) {
    case ParamPageKind::Sip:
      return QStringLiteral("SIP");
    case ParamPageKind::Stat:
      return QStringLiteral("Статистика работы приводов");
    case ParamPageKind::VideoPhone:
      return QStringLiteral("Видеофон");
    case ParamPageKind::Refer:
      break;
  }
  return QStringLiteral("Справочные параметры");
}

// Qt cuts longer text to the limit, both when it is typed and when the logic sets it.
QLineEdit* LimitedEdit() {
  auto* edit = new QLineEdit;
  edit->setMaxLength(static_cast<int>(kParamTextMax));
  return edit;
}

}  // namespace

// The page holds a reference to its logic, which therefore has to outlive it. An empty changed
// callback is allowed.
ParamLiftPage::ParamLiftPage(ParamPageLogic& logic, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), m_logic(logic), m_changed(std::move(changed)) {}

// Registers a widget under its number and returns it with its own type, so the call can sit inside
// a layout call. The template's body is in this file, so it can be used from here only. Signals
// are connected at once, before the first fill, which is why m_filling exists.
template <typename T>
T* ParamLiftPage::Add(int control, T* widget) {
  widget->setObjectName(QString::number(control));
  m_controls[control] = widget;
  Wire(widget);
  return widget;
}

// Connects whichever signals the widget's real type has. Picking an item in an editable list can
// report through both of its signals, so Changed must bear being called twice for one edit. Check
// boxes use clicked, which SetCheck does not raise.
void ParamLiftPage::Wire(QWidget* widget) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    connect(edit, &QLineEdit::textChanged, this, [this] { Changed(); });
  if (auto* box = qobject_cast<QComboBox*>(widget)) {
    connect(box, &QComboBox::editTextChanged, this, [this] { Changed(); });
    connect(box, &QComboBox::activated, this, [this] { Changed(); });
  }
  if (auto* check = qobject_cast<QCheckBox*>(widget))
    connect(check, &QCheckBox::clicked, this, [this] { Changed(); });
  if (auto* note = qobject_cast<QPlainTextEdit*>(widget))
    connect(note, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
}

// Changes raised while FirstShow fills the controls are dropped, or opening a page would look like
// an edit. The logic is told before the callback.
void ParamLiftPage::Changed() {
  if (m_filling) return;
  m_logic.OnChange();
  if (m_changed) m_changed();
}

// This event counts as an edit of the page and ends here; others take Qt's usual way.
bool ParamLiftPage::event(QEvent* event) {
  if (event->type() == kLastTakenEvent) {
    Changed();
    return true;
  }
  return QWidget::event(event);
}

void ParamLiftPage::FirstShow() {
  m_filling = true;
  m_logic.OnFirstShow(*this);
  m_filling = false;
  // The fill itself may leave the logic modified. Changed was mute at that time, so the callback
  // has to be made up for here.
  if (m_logic.Modified() && m_changed) m_changed();
}

QWidget* ParamLiftPage::Control(int control) const {
  const auto c = m_controls.find(control);
  return c == m_controls.end() ? nullptr : c->second;
}

// Tries the widget types that hold text. A cast of null gives null, so an unknown number, like a
// check box, yields an empty string.
std::wstring ParamLiftPage::GetText(int control) const {
  QWidget* w = Control(control);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdWString();
  if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentText().toStdWString();
  if (auto* note = qobject_cast<QPlainTextEdit*>(w)) return note->toPlainText().toStdWString();
  return {};
}

// Outside FirstShow a text that differs from the present one counts as an edit, since these
// setters raise the same signals as typing.
void ParamLiftPage::SetText(int control, const std::wstring& text) {
  QWidget* w = Control(control);
  const QString t = QString::fromStdWString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(t);
  if (auto* box = qobject_cast<QComboBox*>(w)) box->setEditText(t);
  if (auto* note = qobject_cast<QPlainTextEdit*>(w)) note->setPlainText(t);
}

bool ParamLiftPage::GetCheck(int control) const {
  auto* check = qobject_cast<QCheckBox*>(Control(control));
  return check && check->isChecked();
}

void ParamLiftPage::SetCheck(int control, bool checked) {
  if (auto* check = qobject_cast<QCheckBox*>(Control(control))) check->setChecked(checked);
}

int ParamLiftPage::GetIndex(int control) const {
  auto* box = qobject_cast<QComboBox*>(Control(control));
  return box ? box->currentIndex() : -1;
}

void ParamLiftPage::SetIndex(int control, int index) {
  if (auto* box = qobject_cast<QComboBox*>(Control(control))) box->setCurrentIndex(index);
}

void ParamLiftPage::Enable(int control, bool enabled) {
  if (QWidget* w = Control(control)) w->setEnabled(enabled);
}

void ParamLiftPage::Focus(int control) {
  if (QWidget* w = Control(control)) {
    w->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
  }
}

}  // namespace vexo

// The three buttons are created before the body runs, because the callback given to the pages uses
// m_apply. The logic must offer at least one page: the first is shown without a check.
ParamLift::ParamLift(CLift& lift, vexo::ParamLiftLogic::Env env, vexo::DialogBoxes* boxes, QWidget* parent)
    : QDialog(parent),
      m_logic(lift, std::move(env)),
      m_ownBoxes(this),
      m_boxes(boxes ? boxes : &m_ownBoxes),
      m_tabs(new QTabWidget),
      m_ok(new QPushButton(QStringLiteral("OK"))),
      m_cancel(new QPushButton(QStringLiteral("Отмена"))),
      m_apply(new QPushButton(QStringLiteral("Применить"))) {
  setWindowTitle(QString::fromStdWString(m_logic.Caption()));
  for (std::size_t i = 0; i < m_logic.PageCount(); ++i) {
    vexo::ParamPageLogic& page = m_logic.Page(i);
    m_tabs->addTab(BuildPage(page), vexo::Caption(page.Kind()));
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {m_ok, m_cancel, m_apply}) {
    // Without this, Enter would press whichever button has the focus; now it goes to OK, the
    // default.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  m_ok->setDefault(true);
  // Switched off before the first page is filled, so that a fill which modifies something can
  // still enable it.
  m_apply->setEnabled(false);
  connect(m_ok, &QPushButton::clicked, this, &ParamLift::accept);
  connect(m_cancel, &QPushButton::clicked, this, &ParamLift::reject);
  connect(m_apply, &QPushButton::clicked, this, &ParamLift::Apply);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addLayout(buttons);
  m_pages.front()->FirstShow();
  // Connected last, because adding the first tab already raises this signal and no page is being
  // left then.
  connect(m_tabs, &QTabWidget::currentChanged, this, &ParamLift::OnPageChange);
}

ParamLift::~ParamLift() = default;

// Creates a page's widgets and layout for its kind. Pages are stored in the order their tabs are
// added, so one index serves the logic, m_pages and the tabs. The vector does not own the pages;
// the tab widget does once addTab has taken them.
QWidget* ParamLift::BuildPage(vexo::ParamPageLogic& logic) {
  auto* page = new vexo::ParamLiftPage(logic, [this] { m_apply->setEnabled(true); });
  m_pages.push_back(page);
  switch (logic.Kind()) {
    case vexo::ParamPageKind::Sip: {
      auto* form = new QFormLayout(page);
      form->addRow(QStringLiteral("SIP URL или Caller ID"), page->Add(pl::kSipUrl, new QLineEdit));
      form->addRow(QStringLiteral("Логин"), page->Add(pl::kSipLogin, new QLineEdit));
      // Masked, and never copied out of the field.
      QLineEdit* password = page->Add(pl::kSipPasswd, new QLineEdit);
      password->setEchoMode(QLineEdit::Password);
      form->addRow(QStringLiteral("Пароль"), password);
      break;
    }
    case vexo::ParamPageKind::Stat: {
      auto* column = new QVBoxLayout(page);
      column->addWidget(page->Add(
          pl::kExclStat, new QCheckBox(QStringLiteral("Исключить из проверки длительного простоя"))));
      column->addStretch();
      break;
    }
    case vexo::ParamPageKind::VideoPhone: {
      auto* form = new QFormLayout(page);
      form->addRow(QStringLiteral("Строка запуска"), page->Add(pl::kVideoPhone, vexo::LimitedEdit()));
      break;
    }
    case vexo::ParamPageKind::Refer: {
      auto* grid = new QGridLayout(page);
      // Makes an editable list with the logic's items for that number. Qt selects the first item
      // added to an empty list, so the selection is cleared afterwards. Add comes last, so none of
      // this is reported as a change.
      const auto combo = [&](int control) {
        auto* box = new vexo::CLastBox(m_logic.Last(control), page);
        box->lineEdit()->setMaxLength(static_cast<int>(vexo::kParamTextMax));
        for (const std::wstring& item : m_logic.List(control)) box->addItem(QString::fromStdWString(item));
        box->setCurrentIndex(-1);
        return page->Add(control, box);
      };
      struct Row {
        int control;
        const char* label;
      };
      // Two columns of fields, the note under both.
      const Row rows[] = {{1093, "Владелец лифта"},
                          {1095, "Бригадир"},
                          {1097, "Электромеханик"},
                          {pl::kRegNum, "Регистрационный №"},
                          {1101, "Модель лифта"},
                          {1103, "Грузоподъемность, кг"},
                          {1105, "Скорость, м/с"},
                          {1107, "Количество остановок"},
                          {1109, "Год ввода в эксплуатацию"},
                          {1111, "Дата очередного тех.освид."},
                          {1113, "Изготовитель лифта"},
                          {1115, "Редуктор ГП"},
                          {1117, "Электродвигатель ГП"},
                          {1119, "Канатоведущий шкив, мм"},
                          {1121, "Шкаф управления"},
                          {1122, "Связист"},
                          {pl::kFactoryNum, "Заводской № ЛБ"}};
      // Rounded up so that the left column takes the odd field. The 17 rows give 9: fields 0 to 8
      // go left, and field 9 starts the right side at row 0, column 2. The note's caption then
      // goes to row 9 and the note to row 10.
      const int half = (static_cast<int>(std::size(rows)) + 1) / 2;
      for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        const Row& r = rows[i];
        // The two numbers are plain edits with a length limit, the others lists. The cast gives
        // both branches one pointer type.
        QWidget* field = r.control == pl::kRegNum || r.control == pl::kFactoryNum
                             ? static_cast<QWidget*>(page->Add(r.control, vexo::LimitedEdit()))
                             : combo(r.control);
        const int row = i % half, col = i / half * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(r.label)), row, col);
        grid->addWidget(field, row, col + 1);
      }
      grid->addWidget(new QLabel(QStringLiteral("Примечание")), half, 0);
      auto* note = page->Add(pl::kNote, new vexo::CLastEdit(m_logic.Last(pl::kNote), page));
      note->setMaximumHeight(70);
      grid->addWidget(note, half + 1, 0, 1, 4);
      grid->setColumnStretch(1, 1);
      grid->setColumnStretch(3, 1);
      break;
    }
  }
  return page;
}

// Qt reports the change when the new tab is already current, so the page being left is known from
// m_current alone. If its check refuses, the old tab is put back under m_switching; otherwise that
// step would come in here as another change. A page not shown before is filled now. A negative
// index means there is no tab.
void ParamLift::OnPageChange(int now) {
  if (m_switching || now < 0) return;
  vexo::ParamLiftPage& old = *m_pages[static_cast<std::size_t>(m_current)];
  if (!old.Logic().OnKillActive(old, *m_boxes)) {
    m_switching = true;
    m_tabs->setCurrentIndex(m_current);
    m_switching = false;
    return;
  }
  m_current = now;
  vexo::ParamLiftPage& page = *m_pages[static_cast<std::size_t>(now)];
  if (!page.Logic().Shown()) page.FirstShow();
}

// The logic gets the current page's index and a way to reach a page's controls, and returns the
// index of the page that refused, if any. That page is brought up under m_switching, so the page
// being left is not checked again, and m_current has to be set by hand because OnPageChange
// returns early.
bool ParamLift::Apply() {
  const auto failed = m_logic.Apply(
      static_cast<std::size_t>(m_current),
      [this](std::size_t i) -> vexo::DialogControls& { return *m_pages[i]; }, *m_boxes);
  if (failed) {
    m_switching = true;
    m_tabs->setCurrentIndex(static_cast<int>(*failed));
    m_current = static_cast<int>(*failed);
    m_switching = false;
    return false;
  }
  m_apply->setEnabled(false);
  return true;
}

// A refused page keeps the sheet open.
void ParamLift::accept() {
  if (Apply()) QDialog::accept();
}

// The logic may turn the cancel down, and the sheet then stays as it is. Escape comes this way
// too.
void ParamLift::reject() {
  if (m_logic.QueryCancel(static_cast<std::size_t>(m_current), *m_boxes)) QDialog::reject();
}

void ParamLift::closeEvent(QCloseEvent* event) {
  // The close box and Enter in the note are the Cancel button.
  event->ignore();
  reject();
}
