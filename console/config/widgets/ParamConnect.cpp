/*
 * Builds the connection form in code and lends it to the logic object as a set of numbered
 * controls. The constructor creates the fields, registers edits and check boxes by number in two
 * maps, lets the logic fill them and connects the signals last. From then on a signal calls a
 * logic handler, and the logic reads and changes the form through the DialogControls methods,
 * which look the number up again. The buttons, Escape and the close box meet in OnOK, where the
 * logic's answer decides between accepting, rejecting and staying open.
 */
#include "console/config/widgets/ParamConnect.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace pc = vexo::pc;

// The logic keeps working on the caller's entry and list, and m_boxes falls back to the dialog's
// own message boxes when none are given. The number maps are empty at first, so the logic can't
// reach a control until AddEdit or AddCheck has made it.
CParamConnect::CParamConnect(CPult& entry, CListDisp& list, vexo::ParamConnect::Mode mode, bool profileSwitch,
                             vexo::DialogBoxes* boxes, QWidget* parent)
    : QDialog(parent),
      m_logic(entry, list, mode, profileSwitch),
      m_ownBoxes(this),
      m_boxes(boxes ? boxes : &m_ownBoxes) {
  setWindowTitle(QStringLiteral("Параметры подключения"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  int row = 0;
  // Puts a caption and its field on the current row and moves on to the next. With the defaults
  // the caption takes column 0 and the field columns 1 to 3, which makes the grid four columns
  // wide; rows that span the full width therefore use a span of 4.
  auto label = [&](const QString& text, QWidget* field, int column = 0, int span = 3) {
    grid->addWidget(new QLabel(text), row, column);
    grid->addWidget(field, row, column + 1, 1, span);
    ++row;
  };
  label(QStringLiteral("Наименование"), AddEdit(pc::kName));
  m_type = new QComboBox;
  // The order of the items is the index that GetIndex and SetIndex exchange with the logic: 0, 1
  // and 2 from left to right.
  m_type->addItems({QStringLiteral("VEXODisp"), QStringLiteral("VEXOCloud"), QStringLiteral("VEXODomain")});
  label(QStringLiteral("Тип обслуживающего сервера"), m_type);
  label(QStringLiteral("Организация"), AddEdit(pc::kTeam));
  label(QStringLiteral("IP адрес/домен"), AddEdit(pc::kAddr));
  // The check box and its address share a row, so the row number moves on in the second call.
  grid->addWidget(AddCheck(pc::kExtra1, QStringLiteral("Доп1.IP")), row, 0);
  grid->addWidget(AddEdit(pc::kAlter1), row++, 1, 1, 3);
  grid->addWidget(AddCheck(pc::kExtra2, QStringLiteral("Доп2.IP")), row, 0);
  grid->addWidget(AddEdit(pc::kAlter2), row++, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("UDP порты: сервера")), row, 0);
  grid->addWidget(AddEdit(pc::kPortServ, true), row, 1);
  grid->addWidget(new QLabel(QStringLiteral(" , для ЛБЗоврин")), row, 2);
  grid->addWidget(AddEdit(pc::kPortLUZovrin, true), row++, 3);
  // A span of 1 keeps this field in column 1, under the server's UDP port.
  label(QStringLiteral("TCP порт сервера"), AddEdit(pc::kPortData, true), 0, 1);
  grid->addWidget(AddCheck(pc::kRemote, QStringLiteral("Удаленное подключение")), row++, 0, 1, 4);
  label(QStringLiteral("Имя пользователя "), AddEdit(pc::kUser));
  label(QStringLiteral("Профиль пользователя"), AddEdit(pc::kProfil));
  label(QStringLiteral("Системный ключ"), AddEdit(pc::kSystemKey));
  m_edits[pc::kSystemKey]->setEchoMode(QLineEdit::Password);
  grid->addWidget(
      AddCheck(pc::kEnableService, QStringLiteral("Разрешить формирование заявок обслуживания лифтов")),
      row++, 0, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("URL-адрес службы обработки заявок обслуживания лифтов")), row++,
                  0, 1, 4);
  grid->addWidget(AddEdit(pc::kUrlService), row++, 0, 1, 4);
  const std::pair<int, const char*> options[] = {
      {pc::kDirectGGS, "Переключение направления голоса коротким нажатием кнопки в панели управления лифтом"},
      {pc::kBigPanel, "Увеличенный размер панели управления лифтом"},
      {pc::kNoShowEvent, "Не показывать события от диспетчерских с запретом индикации новых состояний"},
      {pc::kFullWindows, "Развернутое окно показа динамики работы лифтов"},
      {pc::kNewDinamics, "Несколько рядов изображений лифтов при показе динамики работы"},
      {pc::kShortDial, "Сокращённая форма окна управления лифтом"},
      {pc::kUseVAD, "Автоматическое переключение направления голоса с помощью голосового детектора (VAD)"},
      {pc::kNewOnlyCall, "Только появление вызова диспетчера сопровождать звуком и мерцанием "},
      {pc::kAvtoOpenVideo, "Автоматически открывать окно видеокамеры при открытии панели управления лифтом"},
      {pc::kEnableProfil, "Разрешить ввод в поле \"Профиль\" и изменение профилей"},
  };
  for (const auto& [id, text] : options)
    grid->addWidget(AddCheck(id, QString::fromUtf8(text)), row++, 0, 1, 4);
  auto* reconnect = new QHBoxLayout;
  reconnect->addWidget(AddCheck(
      pc::kReconnectOn, QStringLiteral("При потере связи с сервером пытаться восстановить соединение")));
  reconnect->addWidget(new QLabel(QStringLiteral("Через:")));
  reconnect->addWidget(AddEdit(pc::kReconnect, true));
  reconnect->addWidget(new QLabel(QStringLiteral("сек")));
  grid->addLayout(reconnect, row++, 0, 1, 4);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* save = new QPushButton(QStringLiteral("Сохранить"));
  auto* cancel = new QPushButton(QStringLiteral("Отменить"));
  save->setObjectName(QStringLiteral("1"));
  cancel->setObjectName(QStringLiteral("2"));
  save->setDefault(true);
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, [this] { OnOK(); });
  // Cancel runs the same OnOK as Save, because the logic asks its question and picks the way to
  // close. A direct reject here would skip that.
  connect(cancel, &QPushButton::clicked, this, [this] { OnOK(); });

  // The fill needs the controls above to exist, since it finds them by number and an unknown
  // number is passed over silently.
  m_logic.OnInitDialog(*this);
  Wire();
}

CParamConnect::~CParamConnect() = default;

// Makes an edit and registers it under its number, which is also its object name. The edit has no
// parent until a layout of the dialog takes it. With digits set, typing is limited to 0-9; an
// empty field still passes and there is no upper limit, so a range has to be checked elsewhere.
QLineEdit* CParamConnect::AddEdit(int control, bool digits) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::number(control));
  if (digits)
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  m_edits[control] = edit;
  return edit;
}

// The counterpart of AddEdit for check boxes. The two maps are separate, so a number belongs in
// one of them.
QAbstractButton* CParamConnect::AddCheck(int control, const QString& label) {
  auto* box = new QCheckBox(label);
  box->setObjectName(QString::number(control));
  m_checks[control] = box;
  return box;
}

void CParamConnect::Wire() {
  // After the opening fill, which the logic has counted already.
  for (const auto& [id, edit] : m_edits) {
    // The number is copied into the lambda, since the loop variable is gone when the signal comes.
    // textChanged also fires for SetText, so text written by the logic after the opening fill is
    // reported back to it as a change.
    connect(edit, &QLineEdit::textChanged, this, [this, id = id] { m_logic.OnFieldChanged(id); });
  }
  connect(m_type, &QComboBox::currentIndexChanged, this, [this] { m_logic.OnTypeChanged(*this); });
  for (const auto& [id, box] : m_checks) {
    // Boxes that affect other controls get a logic handler that is handed this dialog to work on.
    // The rest just report their number as changed.
    std::function<void()> handler;
    switch (id) {
      case pc::kRemote:
        handler = [this] { m_logic.OnRemote(*this); };
        break;
      case pc::kExtra1:
        handler = [this] { m_logic.OnExtra1(*this); };
        break;
      case pc::kExtra2:
        handler = [this] { m_logic.OnExtra2(*this); };
        break;
      case pc::kEnableProfil:
        handler = [this] { m_logic.OnEnableProfil(*this); };
        break;
      case pc::kReconnectOn:
        handler = [this] { m_logic.OnReconnect(*this); };
        break;
      default:
        handler = [this, id = id] { m_logic.OnFieldChanged(id); };
    }
    // clicked comes from the user's action and not from setChecked, so a handler may call SetCheck
    // without setting off another handler.
    connect(box, &QAbstractButton::clicked, this, handler);
  }
}

// Finds a control by number in the type list, the edits and the check boxes, in that order. Null
// for an unknown number, which Enable and Focus rely on to do nothing.
QWidget* CParamConnect::Control(int control) const {
  if (control == pc::kType) return m_type;
  if (const auto e = m_edits.find(control); e != m_edits.end()) return e->second;
  if (const auto c = m_checks.find(control); c != m_checks.end()) return c->second;
  return nullptr;
}

// Asks the logic how to close and carries out its answer; a result other than Ok or Cancel leaves
// the dialog open. The base class versions are called by name because this class's accept and
// reject lead back here and would ask again.
void CParamConnect::OnOK() {
  // A box of the question must not start a second close from under itself.
  if (m_closing) return;
  m_closing = true;
  const auto close = m_logic.OnOK(*this, *m_boxes);
  m_closing = false;
  if (close == vexo::ParamConnect::Close::Ok) QDialog::accept();
  if (close == vexo::ParamConnect::Close::Cancel) QDialog::reject();
}

// The event is refused first, so the window can't vanish before the logic has answered; if it
// agrees, QDialog's accept or reject does the closing.
void CParamConnect::closeEvent(QCloseEvent* event) {
  event->ignore();
  OnOK();
}

// Text lives in the edits alone: a check box, the type list or an unknown number gives an empty
// string.
std::wstring CParamConnect::GetText(int control) const {
  const auto e = m_edits.find(control);
  return e == m_edits.end() ? std::wstring() : e->second->text().toStdWString();
}

void CParamConnect::SetText(int control, const std::wstring& text) {
  if (const auto e = m_edits.find(control); e != m_edits.end())
    e->second->setText(QString::fromStdWString(text));
}

bool CParamConnect::GetCheck(int control) const {
  const auto c = m_checks.find(control);
  return c != m_checks.end() && c->second->isChecked();
}

void CParamConnect::SetCheck(int control, bool checked) {
  if (const auto c = m_checks.find(control); c != m_checks.end()) c->second->setChecked(checked);
}

// -1 stands for a number other than the type list, and is also what Qt gives when nothing is
// selected.
int CParamConnect::GetIndex(int control) const { return control == pc::kType ? m_type->currentIndex() : -1; }

void CParamConnect::SetIndex(int control, int index) {
  if (control == pc::kType) m_type->setCurrentIndex(index);
}

void CParamConnect::Enable(int control, bool enabled) {
  if (QWidget* w = Control(control)) w->setEnabled(enabled);
}

// Selecting the text of an edit lets the user type over the value the logic has pointed at.
void CParamConnect::Focus(int control) {
  if (QWidget* w = Control(control)) {
    w->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
  }
}
