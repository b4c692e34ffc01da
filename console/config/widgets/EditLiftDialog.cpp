/*
 * Builds the lift editor and the intercom device editor out of controls filed under numeric ids,
 * and leaves the decisions to a logic object in each. A change in a control is passed to the
 * logic, which gets the dialog itself where it has to read or write other fields. All the ways out
 * share one function that asks the logic whether the dialog may end. The controls have to be
 * registered before OnInitDialog, because the logic finds them by id.
 */
#include "console/config/widgets/EditLiftDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "console/config/widgets/LastControls.h"
#include "console/config/widgets/NameFloor.h"
#include "console/model/Lift.h"

namespace el = vexo::el;
namespace ic = vexo::ic;

namespace {

QStringList Items(const std::vector<std::wstring>& items) {
  QStringList list;
  for (const auto& item : items) list << QString::fromStdWString(item);
  return list;
}

}  // namespace

// Static because it runs in the initialiser list, while the dialog is still being built; the
// lambdas keep the pointer and use it later. The show hook is always replaced, but a stop names
// editor the caller put into env is kept.
vexo::EditLiftLogic::Env EditLift::WithShow(vexo::EditLiftLogic::Env env, EditLift* self) {
  env.show = [self](int control, bool shown) { self->Show(control, shown); };
  if (!env.editStopNames)
    env.editStopNames = [self](const std::wstring& text) { return self->m_windows.stopNames(text); };
  return env;
}

EditLift::EditLift(CLift& lift, vexo::EntryEdit mode, vexo::EditLiftLogic::Env env, Windows windows,
                   vexo::DialogBoxes* boxes, QWidget* parent)
    : EditorDialog(
          QStringLiteral("Параметры лифта"), boxes, [this](int c) { OnChanged(c); }, parent),
      m_lift(lift),
      m_windows(std::move(windows)),
      m_logic(lift, mode, WithShow(std::move(env), this)) {
  // Set after m_logic was built, yet still in time: the hook from WithShow looks up
  // m_windows.stopNames when it is called, not when it is made. An empty optional tells the logic
  // that the names were left as they were.
  if (!m_windows.stopNames)
    m_windows.stopNames = [this](const std::wstring& text) -> std::optional<std::wstring> {
      CNameFloor names(text, &Boxes(), this);
      names.exec();
      if (!names.Changed()) return std::nullopt;
      return names.Text();
    };

  // Left: the lift and its unit; right: the reference data.
  auto* left = new QGridLayout;
  auto* right = new QGridLayout;
  // Shared by add and by the widgets that span both columns. Each placement has to advance it, or
  // the next one lands in the same cells.
  int row = 0;
  // The label gets no id here, so Show can hide the field but not its label. Where the label must
  // be reachable as well, it is registered separately, as in the network group below.
  const auto add = [](QGridLayout* grid, int& r, const QString& label, QWidget* field) {
    grid->addWidget(new QLabel(label), r, 0);
    grid->addWidget(field, r++, 1);
  };
  add(left, row, QStringLiteral("Подъезд"), AddEdit(el::kName));
  add(left, row, QStringLiteral("Сокращенное наименован."), AddEdit(el::kShortName));
  QLineEdit* guid = AddEdit(el::kGuid);
  guid->setReadOnly(true);
  add(left, row, QStringLiteral("Уникальный код"), guid);
  add(left, row, QStringLiteral("Событие пользователя"),
      AddEditableList(el::kNameLock, {QStringLiteral("Пожарная опасность")}));
  add(left, row, QStringLiteral("Тип"),
      AddList(el::kTyp, {QStringLiteral("Лифт"), QStringLiteral("Эскалатор"), QStringLiteral("Траволатор"),
                         QStringLiteral("Подъемник")}));
  add(left, row, QStringLiteral("Кол-во эт. ниже первого"), AddEdit(el::kLevelsUnder));
  auto* floors = new QPushButton(QStringLiteral("Наименования остановок"));
  Register(el::kFloorNames, floors);
  connect(floors, &QPushButton::clicked, this, [this] { m_logic.OnFloorNames(); });
  left->addWidget(floors, row++, 0, 1, 2);
  left->addWidget(AddCheck(el::kInsContr, QStringLiteral("Контролируется")), row++, 0, 1, 2);
  auto* intercoms = new QPushButton(QStringLiteral("Переговорные устройства"));
  Register(el::kIntercoms, intercoms);
  connect(intercoms, &QPushButton::clicked, this, [this] {
    // Without an intercom window from the caller the button does nothing.
    if (m_windows.intercoms) m_windows.intercoms(m_lift);
  });
  left->addWidget(intercoms, row++, 0, 1, 2);
  add(left, row, QStringLiteral("Источник информации от ЛБ"),
      AddList(el::kSource, Items(m_logic.SourceItems())));

  auto* net = new QGroupBox(QStringLiteral("Адрес ЛБ в сети передачи данных"));
  Register(el::kNetGroup, net);
  auto* netGrid = new QGridLayout(net);
  // netFields, netLabels and el::kNetLabels run in parallel: i = 2 puts "Номер слота в УМ" beside
  // el::kSlot and files the label under el::kNetLabels[2]. A new field needs an entry in all three
  // and a higher loop bound.
  const int netFields[] = {el::kSubNet, el::kUM, el::kSlot, el::kAddr};
  const QString netLabels[] = {QStringLiteral("Номер подсети"), QStringLiteral("Номер УМ"),
                               QStringLiteral("Номер слота в УМ"), QStringLiteral("Адрес на ЛШ")};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(netLabels[i]);
    Register(el::kNetLabels[i], label);
    netGrid->addWidget(label, i, 0);
    netGrid->addWidget(AddEdit(netFields[i]), i, 1);
  }
  left->addWidget(net, row++, 0, 1, 2);
  auto* service = new QGroupBox(QStringLiteral("Индекс в службе поддержки"));
  Register(el::kServiceGroup, service);
  (new QGridLayout(service))->addWidget(AddEdit(el::kIDPro), 0, 0);
  left->addWidget(service, row++, 0, 1, 2);
  auto* direct = new QGroupBox(QStringLiteral("Прямое подключение"));
  Register(el::kDirectGroup, direct);
  auto* directGrid = new QGridLayout(direct);
  auto* identLabel = new QLabel(QStringLiteral("Идентификатор"));
  auto* keyLabel = new QLabel(QStringLiteral("Ключ"));
  Register(el::kIdentLabel, identLabel);
  Register(el::kKeyLabel, keyLabel);
  directGrid->addWidget(identLabel, 0, 0);
  directGrid->addWidget(AddEdit(el::kIdent), 0, 1);
  directGrid->addWidget(keyLabel, 1, 0);
  QLineEdit* key = AddEdit(el::kKey);
  // Masks the display alone; GetText still returns the characters that were typed.
  key->setEchoMode(QLineEdit::Password);
  directGrid->addWidget(key, 1, 1);
  left->addWidget(direct, row++, 0, 1, 2);
  auto* camera = new QGroupBox(QStringLiteral("Параметры видеокамеры"));
  auto* cameraGrid = new QGridLayout(camera);
  cameraGrid->addWidget(new QLabel(QStringLiteral("Команд.строка")), 0, 0);
  cameraGrid->addWidget(AddEdit(el::kVideoCmd), 0, 1);
  left->addWidget(camera, row++, 0, 1, 2);
  // The empty row below the last group takes the spare height, which keeps the fields together at
  // the top.
  left->setRowStretch(row, 1);

  const auto references = m_logic.ReferenceItems();
  // Matched to el::kReferences by position, so a reference inserted there needs its label at the
  // same index. The loop runs to the size of el::kReferences, which must not exceed these 15
  // labels.
  const QString refLabels[] = {QStringLiteral("Владелец лифта"),
                               QStringLiteral("Бригадир"),
                               QStringLiteral("Электромеханик"),
                               QStringLiteral("Модель лифта"),
                               QStringLiteral("Грузоподъемность, кг"),
                               QStringLiteral("Скорость, м/с"),
                               QStringLiteral("Количество остановок"),
                               QStringLiteral("Год ввода в эксплуатацию"),
                               QStringLiteral("Дата очередного тех.освид."),
                               QStringLiteral("Изготовитель лифта"),
                               QStringLiteral("Редуктор ГП"),
                               QStringLiteral("Электродвигатель ГП"),
                               QStringLiteral("Канатоведущий шкив, мм"),
                               QStringLiteral("Шкаф управления"),
                               QStringLiteral("Связист")};
  int r = 0;
  for (std::size_t i = 0; i < el::kReferences.size(); ++i) {
    const int c = el::kReferences[i];
    const auto found = references.find(c);
    // A reference without stored items still gets its box, with an empty list and free text entry.
    QStringList items = found == references.end() ? QStringList() : Items(found->second);
    // The years keep the order the logic gave them; the other lists are sorted as text.
    if (c != el::kJobYear) items.sort();
    // Each box is tied to the history slot of its own index, so reordering el::kReferences also
    // changes which remembered value a box offers.
    auto* box = new vexo::CLastBox(m_logic.Memory().history[i], this);
    add(right, r, refLabels[i], AddEditableList(c, items, box));
    // Inside the loop so that the registration number gets the row straight after reference 1097.
    if (c == 1097) add(right, r, QStringLiteral("Регистрационный №"), AddEdit(el::kRegNum));
  }
  add(right, r, QStringLiteral("Заводской № ЛБ"), AddEdit(el::kFactoryNum));
  right->addWidget(new QLabel(QStringLiteral("Примечание")), r++, 0, 1, 2);
  // The note uses the slot after the references, so history needs one entry more than
  // el::kReferences has.
  auto* note = new vexo::CLastEdit(m_logic.Memory().history[el::kReferences.size()], this);
  AddNote(el::kComment, note);
  note->setMaximumHeight(70);
  right->addWidget(note, r++, 0, 1, 2);
  add(right, r, QStringLiteral("Широта -89.999999 (южная) 89.999999 (серверная)"), AddEdit(el::kLat));
  add(right, r, QStringLiteral("Долгота -179.999999 (западная) 179.999999 (восточная)"), AddEdit(el::kLong));

  right->setColumnStretch(1, 1);
  left->setColumnStretch(1, 1);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  m_grid->addLayout(columns, 0, 0);

  // The timer stops once the logic lets the dialog end. On Stay it keeps running, and its next
  // period tries to close again.
  const End ok = [this] {
    const vexo::EditorEnd end = m_logic.OnOK(*this, Boxes());
    if (end != vexo::EditorEnd::Stay) m_timer.stop();
    return end;
  };
  SetEnds(ok, ok, ok);
  // Has to follow the whole layout, since writing to an id that is not registered yet is silently
  // lost. Text set on the edits during this call already raises OnChanged.
  m_logic.OnInitDialog(*this);
  setWindowTitle(QString::fromStdWString(m_logic.Caption()));
  // A period of zero or less means that the dialog does not close by itself.
  if (const int ms = m_logic.TimerMs(); ms > 0) {
    connect(&m_timer, &QTimer::timeout, this, &EditLift::OnTimer);
    m_timer.start(ms);
  }
}

bool EditLift::event(QEvent* event) {
  // Taking over a remembered value counts as an edit, just like typing; returning true ends the
  // handling of the event here.
  if (event->type() == vexo::kLastTakenEvent) {
    m_logic.OnFieldChange();
    return true;
  }
  return EditorDialog::event(event);
}

// The key and the source have handlers of their own. The source handler is given the dialog, so it
// can reach the other controls; the rest merely report that something changed.
void EditLift::OnChanged(int control) {
  if (control == el::kKey)
    m_logic.OnKeyChange();
  else if (control == el::kSource)
    m_logic.OnSourceChange(*this);
  else
    m_logic.OnFieldChange();
}

// The change callback names m_logic before that member exists. This works because no control can
// raise it until the body adds one, and by then m_logic is built. An address change goes to a
// handler that can reach the other fields.
CIntercom::CIntercom(CTermDevB& entry, CTabTermDevB& table, vexo::EntryEdit mode, vexo::DialogBoxes* boxes,
                     QWidget* parent)
    : EditorDialog(
          QStringLiteral("Переговорное устройство"), boxes,
          [this](int c) {
            if (c == ic::kAddress)
              m_logic.OnAddressChange(*this);
            else
              m_logic.Changed();
          },
          parent),
      m_logic(entry, table, mode) {
  Row(QStringLiteral("Адрес"), AddList(ic::kAddress, Items(m_logic.AddressItems())));
  Row(QStringLiteral("Короткое наименование"), AddEdit(ic::kShort));
  Row(QStringLiteral("Полное наименование"), AddEdit(ic::kFull));
  // Enter, Escape and the close box all try to save, so none of them simply discards the input.
  const End close = [this] { return m_logic.SaveAndClose(*this, Boxes()); };
  SetEnds(close, close, close);
  m_logic.OnInitDialog(*this);
  resize(440, sizeHint().height());
}
