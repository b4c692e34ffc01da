/*
 * Builds the dialog's widgets in code and keeps them in step with a NotifyRuleEdit, which holds
 * the working record. The constructor copies the record's form into the controls, fills the event
 * list and only then connects the change signals. An event chosen from the list goes through
 * OnChosen into the working record at once, while the substring, explanation, delay and boxes are
 * collected by ReadForm when OK is pressed. accept hands that form to the edit object, whose
 * answer decides whether the dialog ends and with which result.
 */
#include "console/app/dialogs/NotifyDial.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"

namespace {

// Resource text of the question accept shows when the caller supplied no ask function.
constexpr std::uint32_t kStrSave = 33161;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// The control number is both the key in m_boxes and the object name: 1041 gives the check box
// "c1041".
struct BoxText {
  int control;
  const char* text;
};
// In the order the dialog shows them.
constexpr BoxText kBoxTexts[] = {
    {1041, "Посылать оповещение и при пропадания события"},
    {1066, "Посылать для всех доступных лифтов"},
    {1074, "Не посылать оповещения в режиме ТО (при вставленном СК)"},
    {1072, "Добавлять в адрес лифта наименование диспетчерской"},
    {1067, "Посылать оповещения по SMS"},
    {1068, "Посылать оповещения по EMail"},
    {1069, "Посылать всплывающие уведомления"},
    {1109, "Направлять вызов на SIP телефон"},
    {1126, "Посылать HTTP POST оповещения"},
    {1127, "Посылать оповещение в Telegram чат VEXOAlertBot"},
    {1071, "Оповещение об ошибках в работе самого сервера"},
    {1070,
     "Послать это оповещение один раз для проверки методов доставки оповещений (после сохранения "
     "конфигурации)"},
};

// The edit has no parent yet; it gets one when its row joins the dialog's layout.
QLineEdit* NamedEdit(const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

}  // namespace

// m_parts is declared before m_edit, so it is already filled when *m_parts.store is taken here.
// The store must not be null and has to outlive the dialog.
CNotifyDial::CNotifyDial(Parts parts, bool existing, bool readOnly, QWidget* parent)
    : QDialog(parent),
      m_parts(std::move(parts)),
      m_edit(std::make_unique<vexo::NotifyRuleEdit>(*m_parts.store, existing, readOnly)) {
  setWindowTitle(QStringLiteral("Оповещение"));
  setObjectName(QStringLiteral("d191"));
  auto* layout = new QVBoxLayout(this);
  auto* eventRow = new QHBoxLayout;
  m_code = NamedEdit("c1056");
  m_code->setReadOnly(true);
  m_code->setFixedWidth(60);
  m_events = new QComboBox;
  m_events->setObjectName(QStringLiteral("c1059"));
  m_events->setEditable(true);
  // Without this, pressing Enter in the edit part would add the typed text to the list as a new
  // item.
  m_events->setInsertPolicy(QComboBox::NoInsert);
  m_events->setMinimumWidth(480);
  eventRow->addWidget(m_code);
  eventRow->addWidget(m_events, 1);
  layout->addLayout(eventRow);
  auto* form = new QFormLayout;
  m_filter = NamedEdit("c1026");
  m_annot = NamedEdit("c1060");
  form->addRow(QStringLiteral("Искомая подстрока"), m_filter);
  form->addRow(QStringLiteral("Посылаемое пояснение"), m_annot);
  layout->addLayout(form);
  auto* delayRow = new QHBoxLayout;
  m_delay = NamedEdit("c1073");
  // The validator limits typing only: an empty field remains possible, so ReadForm passes on the
  // text and not a number.
  m_delay->setValidator(new QIntValidator(0, 999999, m_delay));
  m_delay->setFixedWidth(60);
  delayRow->addWidget(
      new QLabel(QStringLiteral("При повторном появлении события посылать уведомление не ранее чем через ")));
  delayRow->addWidget(m_delay);
  delayRow->addWidget(new QLabel(QStringLiteral("мин")));
  delayRow->addStretch();
  layout->addLayout(delayRow);
  // The layout follows the table, because m_boxes is a map sorted by control number and would give
  // another order.
  for (const BoxText& b : kBoxTexts) {
    auto* box = new QCheckBox(QString::fromUtf8(b.text));
    box->setObjectName(QStringLiteral("c%1").arg(b.control));
    m_boxes[b.control] = box;
    layout->addWidget(box);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_ok = new QPushButton(QStringLiteral("OK"));
  m_ok->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("Отмена"));
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);

  // OnInitDialog: the record into the controls, then the event list.
  const CEventMsg& work = m_edit->Work();
  const vexo::NotifyForm shown = m_edit->Form();
  m_filter->setText(Q(shown.filter));
  m_annot->setText(Q(shown.annot));
  m_delay->setText(Q(shown.delay));
  for (const auto& [control, checked] : shown.boxes)
    if (QCheckBox* box = Box(control)) box->setChecked(checked);
  // Needs the boxes loaded, since it looks at the server-errors box, and empties the combo's edit
  // part, so the record's comment is put in after it.
  FillEvents();
  m_events->setEditText(Q(work.Comment));
  m_edit->Loaded();
  ApplyEnables();
  // Comes after ApplyEnables, which could otherwise switch some boxes back on. Cancel stays
  // enabled so that the dialog can be left.
  if (readOnly) {
    for (QWidget* w :
         {static_cast<QWidget*>(m_code), static_cast<QWidget*>(m_events), static_cast<QWidget*>(m_filter),
          static_cast<QWidget*>(m_annot), static_cast<QWidget*>(m_delay), static_cast<QWidget*>(m_ok)})
      w->setEnabled(false);
    for (auto& [control, box] : m_boxes) box->setEnabled(false);
  }

  // Connected only after loading: textChanged and editTextChanged also fire when code sets the
  // text, so the loaded values would otherwise count as the operator's changes.
  const auto changed = [this] { m_edit->MarkChanged(); };
  connect(m_filter, &QLineEdit::textChanged, this, changed);
  connect(m_annot, &QLineEdit::textChanged, this, changed);
  connect(m_delay, &QLineEdit::textChanged, this, changed);
  connect(m_events, &QComboBox::editTextChanged, this, changed);
  // clicked, unlike toggled, does not fire on setChecked, so it reports the operator's action
  // only.
  for (auto& [control, box] : m_boxes) connect(box, &QCheckBox::clicked, this, changed);
  // A second slot on the same box; Qt runs slots in the order of connection, so the change is
  // marked before the list is rebuilt.
  connect(Box(vexo::kBoxServerErrors), &QCheckBox::clicked, this, [this] { FillEvents(); });
  connect(m_events, &QComboBox::activated, this, &CNotifyDial::OnChosen);
  connect(m_ok, &QPushButton::clicked, this, &CNotifyDial::accept);
  connect(m_cancel, &QPushButton::clicked, this, &CNotifyDial::reject);
}

CNotifyDial::~CNotifyDial() = default;

// Null for a number without a box, which lets the constructor skip form entries that have no
// widget. The calls with a vexo::kBox constant use the result unchecked, so those numbers must
// stay in kBoxTexts.
QCheckBox* CNotifyDial::Box(int control) const {
  const auto it = m_boxes.find(control);
  return it == m_boxes.end() ? nullptr : it->second;
}

// Rebuilds the list to match the server-errors box. When it is checked, no console event applies:
// the code is cleared and the combo stays empty and disabled.
void CNotifyDial::FillEvents() {
  // Clearing and refilling change the edit text; with signals blocked this does not reach
  // MarkChanged.
  const QSignalBlocker quiet(m_events);
  m_events->clear();
  if (Box(vexo::kBoxServerErrors)->isChecked()) {
    m_code->clear();
    m_events->setEnabled(false);
    return;
  }
  m_code->setText(Q(vexo::Format(L"%d ", m_edit->Work().NumMsg)));
  // Asks ReadOnly again because this line would otherwise enable the combo in a read-only dialog.
  m_events->setEnabled(!m_edit->ReadOnly());
  static const EventTextTable kNoTexts{};
  // With no text table supplied, a default-constructed one takes its place, so the list is still
  // built.
  for (const vexo::NotifyEvent& e :
       vexo::NotifyEventList(m_parts.texts ? *m_parts.texts : kNoTexts, m_parts.anyLiftNotAddressedByNumber))
    m_events->addItem(Q(e.item), e.code);
  // Qt selects the first item added to an empty combo; this undoes it, so no event looks chosen.
  m_events->setCurrentIndex(-1);
}

void CNotifyDial::ApplyEnables() {
  const vexo::NotifyEnables e = vexo::NotifyEnablesFor(m_edit->Work(), m_parts.store->ExcludesSmsAndSip());
  Box(vexo::kBoxAddPointName)->setEnabled(e.alarmBoxes);
  Box(vexo::kBoxNotInService)->setEnabled(e.alarmBoxes);
  Box(vexo::kBoxSip)->setEnabled(e.sip);
  Box(vexo::kBoxSms)->setEnabled(e.sms);
}

// Code and text are parsed from the item's text, not taken from its data. An item that does not
// parse changes nothing.
void CNotifyDial::OnChosen(int index) {
  const auto chosen = vexo::ParseNotifyEvent(m_events->itemText(index).toStdWString());
  if (!chosen) return;
  // Goes first, because the enables and the delayed edit text below are read from Work().
  m_edit->Choose(chosen->first, chosen->second);
  m_code->setText(Q(vexo::Format(L"%d ", chosen->first)));
  // The SMS box is not touched here; it keeps the state the constructor gave it.
  const vexo::NotifyEnables e = vexo::NotifyEnablesFor(m_edit->Work(), m_parts.store->ExcludesSmsAndSip());
  Box(vexo::kBoxAddPointName)->setEnabled(e.alarmBoxes);
  Box(vexo::kBoxNotInService)->setEnabled(e.alarmBoxes);
  Box(vexo::kBoxSip)->setEnabled(e.sip);
  // The combo puts the whole item into its edit part; the text alone goes back once it is done.
  QTimer::singleShot(0, this, [this] {
    // Passing the dialog as the timer's context drops this call if the dialog is destroyed first.
    // The blocker keeps the restored text from being reported as another edit.
    const QSignalBlocker quiet(m_events);
    m_events->setEditText(Q(m_edit->Work().Comment));
  });
}

// Takes every box, disabled ones included, in ascending control number. The event is not part of
// what is read, since OnChosen has already passed it to the edit object.
vexo::NotifyForm CNotifyDial::ReadForm() const {
  vexo::NotifyForm form;
  form.filter = m_filter->text().toStdWString();
  form.annot = m_annot->text().toStdWString();
  form.delay = m_delay->text().toStdWString();
  for (const auto& [control, box] : m_boxes) form.boxes.emplace_back(control, box->isChecked());
  return form;
}

void CNotifyDial::accept() {
  const auto ask = m_parts.ask ? m_parts.ask : [this] {
    switch (QMessageBox::question(this, windowTitle(), Q(StrFromRes(kStrSave)),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
      case QMessageBox::Yes:
        return vexo::SaveAnswer::kYes;
      case QMessageBox::No:
        return vexo::SaveAnswer::kNo;
      // Covers Cancel as well as closing the message box by Esc, which Qt reports as Cancel.
      default:
        return vexo::SaveAnswer::kCancel;
    }
  };
  const auto warn = m_parts.warn ? m_parts.warn : [this](const std::wstring& text) {
    QMessageBox::critical(this, windowTitle(), Q(text));
  };
  // An empty result keeps the dialog open with its input; otherwise the value becomes the dialog's
  // result code.
  if (const auto end = m_edit->Ok(ReadForm(), ask, warn)) done(*end);
}

// Also reached by Esc and the window's close button. It ends with 2 instead of Qt's usual 0 and
// asks nothing about unsaved changes.
void CNotifyDial::reject() { done(2); }
