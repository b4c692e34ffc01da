/*
 * Lays out the small editor windows and leaves their behaviour to a logic member. A constructor,
 * or the Build it calls, adds rows of controls keyed by id, sets three end handlers and then lets
 * the logic fill the form through OnInitDialog, so the controls must exist by then. Where a window
 * has two constructors, one edits the caller's node and the other takes over a new one. The
 * outputs list stands apart: it is a plain QDialog whose buttons send commands to its list.
 */
#include "console/config/widgets/StructDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/config/EntryLists.h"
#include "console/config/widgets/EntryLists.h"
#include "console/model/GroupB.h"
#include "console/model/HomeB.h"
#include "console/model/PunctB.h"

namespace ed = vexo::ed;
using vexo::EditorEnd;

namespace {

// Order and length are kept, so entry i of the result is item i of the vector; an empty vector
// gives an empty list.
QStringList Items(const std::vector<std::wstring>& items) {
  QStringList list;
  for (const auto& item : items) list << QString::fromStdWString(item);
  return list;
}

}  // namespace

// ---- one output

CCustomOut::CCustomOut(COutB& entry, CTabOutB& table, vexo::EntryEdit mode, vexo::DialogBoxes* boxes,
                       QWidget* parent)
    : EditorDialog(
          QStringLiteral("Параметры выхода"), boxes, [this](int) { m_logic.Changed(); }, parent),
      m_logic(entry, table, mode) {
  // NumberItems needs m_logic, which as a member is constructed after the EditorDialog base. For
  // the same reason the change callback handed to the base must not be called while the base is
  // still being constructed.
  Row(QStringLiteral("Номер выхода"), AddList(ed::kNumber, Items(m_logic.NumberItems())));
  Row(QStringLiteral("Краткое наменование на включение"), AddEdit(ed::kOutShortOn));
  Row(QStringLiteral("Полное наименование на включение"), AddEdit(ed::kOutLongOn));
  Row(QStringLiteral("Краткое наименование на выключение"), AddEdit(ed::kOutShortOff));
  Row(QStringLiteral("Полное наименование на выключение"), AddEdit(ed::kOutLongOff));
  Row(AddCheck(ed::kOutDisabl, QStringLiteral("Запрещен")));
  Row(AddCheck(ed::kOutInsLog, QStringLiteral("Протоколировать в журнале")));
  // One handler serves all three ends, so Escape goes through SaveAndClose as well, and its return
  // value decides how the dialog ends.
  const End close = [this] { return m_logic.SaveAndClose(*this, Boxes()); };
  SetEnds(close, close, close);
  m_logic.OnInitDialog(*this);
  // Only the width is chosen here. The height comes from the size hint, which counts the rows only
  // once they have been added.
  resize(480, sizeHint().height());
}

// ---- one extra input

CCustomSost::CCustomSost(CStateB& entry, CTabStateB& table, vexo::EntryEdit mode, vexo::DialogBoxes* boxes,
                         QWidget* parent)
    : EditorDialog(
          QStringLiteral("Дополнительный вход"), boxes, [this](int) { m_logic.Changed(); }, parent),
      m_logic(entry, table, mode) {
  // The numbers on offer come from the logic, which was given the table and the mode; the alarm
  // levels further down come from a free function that gets neither.
  Row(QStringLiteral("Номер входа"), AddList(ed::kNumber, Items(m_logic.NumberItems())));
  Row(QStringLiteral("Короткое наименование"), AddEdit(ed::kSostShort));
  Row(QStringLiteral("Наименование"), AddEdit(ed::kSostMes));
  Row(AddCheck(ed::kSostInsLog, QStringLiteral("Протоколировать в журнале")));
  Row(AddCheck(ed::kSostPulsar, QStringLiteral("Сопровождать  звуком и мерцанием")));
  Row(QStringLiteral("Уровень тревожности"), AddList(ed::kSostLevel, Items(vexo::AlarmLevelItems())));
  Row(AddCheck(ed::kSostDisabl, QStringLiteral("Запрещен")));
  const End close = [this] { return m_logic.SaveAndClose(*this, Boxes()); };
  SetEnds(close, close, close);
  // Filling comes after the last row: a control added below this line would not exist yet when the
  // logic sets up the form.
  m_logic.OnInitDialog(*this);
  resize(420, sizeHint().height());
}

// ---- the outputs list

CDialOut::CDialOut(CTabOutB& table, const QString& caption, vexo::IEntryEditors& editors, QWidget* parent)
    : QDialog(parent), m_list(new CListOut(this)) {
  // The numeric id doubles as the object name, here and for the buttons; Button() finds them by
  // it.
  m_list->setObjectName(QString::number(kList));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  // Entry i pairs with commands[i] below: i = 1 is "Изменить", id 1280 and kStrOutChange. Keep
  // both arrays in the same order and of the same length, since the loop is bounded by this one
  // only.
  const std::pair<int, const char*> buttons[] = {
      {kAdd, "Добавить"}, {kChange, "Изменить"}, {kDelete, "Удалить"}};
  const int commands[] = {static_cast<int>(vexo::kStrOutInsert), static_cast<int>(vexo::kStrOutChange),
                          static_cast<int>(vexo::kStrOutDelete)};
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    auto* b = new QPushButton(QString::fromUtf8(buttons[i].second));
    b->setObjectName(QString::number(buttons[i].first));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them, for instance while the focus is in the list.
    b->setAutoDefault(false);
    row->addWidget(b);
    // The command is copied into the handler because the commands array is local and gone by the
    // time of a click.
    connect(b, &QPushButton::clicked, this, [this, command = commands[i]] { m_list->RunCommand(command); });
  }
  row->addStretch();
  auto* quit = new QPushButton(QStringLiteral("Выйти"));
  quit->setObjectName(QStringLiteral("2"));
  quit->setAutoDefault(false);
  row->addWidget(quit);
  // Leaving goes through reject(), so exec() gives Rejected even after commands have changed
  // entries; the caller cannot take that result to mean that nothing happened.
  connect(quit, &QPushButton::clicked, this, &QDialog::reject);
  resize(720, 320);
  m_list->Init(table, editors);
  setWindowTitle(caption);
}

// Direct children are enough: the buttons sit in a nested layout, but a layout is not a widget, so
// their parent is the dialog itself. An id without a push button, such as kList, gives null.
QPushButton* CDialOut::Button(int id) const {
  return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// ---- dispatch point

EditPult::EditPult(CPunctB& point, int consoleMode, vexo::DialogBoxes* boxes, QWidget* parent)
    : EditorDialog(
          QStringLiteral("Параметры пульта"), boxes, [this](int) { m_logic.Changed(); }, parent),
      m_logic(point, consoleMode) {
  // Build is called from the body because it uses m_logic, which exists only once the initialisers
  // have run.
  Build();
}

// The new point moves into the logic, so the caller's pointer is empty afterwards. The form is the
// same as for an existing point.
EditPult::EditPult(std::unique_ptr<CPunctB> point, int consoleMode, vexo::DialogBoxes* boxes, QWidget* parent)
    : EditorDialog(
          QStringLiteral("Параметры пульта"), boxes, [this](int) { m_logic.Changed(); }, parent),
      m_logic(std::move(point), consoleMode) {
  Build();
}

// Runs once per dialog, from either constructor; a second call would add the rows and buttons
// again.
void EditPult::Build() {
  Row(QStringLiteral("Наименование"), AddEdit(ed::kPultName));
  Row(AddCheck(ed::kPultTestMove, QStringLiteral("Контролировать длительный простой лифта")));
  Row(AddCheck(ed::kPultAskLift, QStringLiteral("Разрешить принудительный опрос ЛБ")));
  Row(AddCheck(ed::kPultSpeak, QStringLiteral("Разрешить звук и мерцание на новые сообщения")));
  Row(AddCheck(ed::kPultAvtoGGS, QStringLiteral("Автоматически включать ГГС в панели управления")));
  AddButtons(QStringLiteral("Отменить"), true);
  // All three ends run OnOK, the cancelling one too, so the outcome rests on what the logic
  // returns and not on which button was pressed.
  const End ok = [this] { return m_logic.OnOK(*this, Boxes()); };
  SetEnds(ok, ok, ok);
  m_logic.OnInitDialog(*this);
}

// ---- house

EditHouse::EditHouse(CHomeB& house, vexo::DialogBoxes* boxes, QWidget* parent)
    : EditorDialog(
          QStringLiteral("Параметры дома"), boxes, [this](int) { m_logic.Changed(); }, parent),
      m_logic(house) {
  Build();
}

EditHouse::EditHouse(std::unique_ptr<CHomeB> house, vexo::DialogBoxes* boxes, QWidget* parent)
    : EditorDialog(
          QStringLiteral("Параметры дома"), boxes, [this](int) { m_logic.Changed(); }, parent),
      m_logic(std::move(house)) {
  Build();
}

void EditHouse::Build() {
  Row(QStringLiteral("Номер"), AddEdit(ed::kHomeName));
  // AddEdit makes a field and leaves its placing to the caller, so the coordinates can go into a
  // grid instead of Row. The grid makes them children of the box, so a search among the dialog's
  // direct children would miss them. The limits are label text only in this method.
  auto* coords =
      new QGroupBox(QStringLiteral("Координаты (координаты конкретного лифта можно задать отдельно)"));
  auto* grid = new QGridLayout(coords);
  grid->addWidget(new QLabel(QStringLiteral("Широта -89.999999 (южная) 89.999999 (серверная)")), 0, 0);
  grid->addWidget(AddEdit(ed::kHomeLat), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Долгота -179.999999 (западная) 179.999999 (восточная)")), 1, 0);
  grid->addWidget(AddEdit(ed::kHomeLong), 1, 1);
  Row(coords);
  AddButtons(QStringLiteral("Отменить"));
  const End ok = [this] { return m_logic.OnOK(*this, Boxes()); };
  SetEnds(ok, ok, ok);
  m_logic.OnInitDialog(*this);
}

// ---- lift group

CEditGroup::CEditGroup(CGroupB& group, vexo::DialogBoxes* boxes, QWidget* parent)
    : EditorDialog(
          QStringLiteral("Параметры группы"), boxes, [this](int) { m_logic.Changed(); }, parent),
      m_logic(group) {
  Build();
}

CEditGroup::CEditGroup(std::unique_ptr<CGroupB> group, vexo::DialogBoxes* boxes, QWidget* parent)
    : EditorDialog(
          QStringLiteral("Параметры группы"), boxes, [this](int) { m_logic.Changed(); }, parent),
      m_logic(std::move(group)) {
  Build();
}

void CEditGroup::Build() {
  Row(QStringLiteral("Наименование"), AddEdit(ed::kGroupName));
  Row(AddCheck(ed::kGroupNoNewError, QStringLiteral("Не показывать новые неисправности звуком и мерцанием")));
  // Both boxes are kept in variables for the click handlers below. They are still created in the
  // order they are shown, which Qt takes as the default tab order.
  QCheckBox* border = AddCheck(ed::kGroupNoBorder, QStringLiteral("Не показывать границу группы"));
  QCheckBox* transparent = AddCheck(ed::kGroupTransparent, QStringLiteral("Прозрачный фон группы"));
  Row(border);
  Row(transparent);
  Row(AddCheck(ed::kGroupDecor, QStringLiteral("Элемент оформления (показывается даже если нет лифтов)")));
  // The two exclude each other; the click itself already counted as a change.
  connect(border, &QCheckBox::clicked, this, [this] { m_logic.OnBorderClicked(*this, ed::kGroupNoBorder); });
  // clicked, unlike toggled, is emitted for the user's press and not for setChecked, so a state
  // set from code does not come back in here.
  connect(transparent, &QCheckBox::clicked, this,
          [this] { m_logic.OnBorderClicked(*this, ed::kGroupTransparent); });
  AddButtons(QStringLiteral("Отменить"));
  const End ok = [this] { return m_logic.OnOK(*this, Boxes()); };
  SetEnds(ok, ok, ok);
  m_logic.OnInitDialog(*this);
}

// ---- service key

CEditKey::CEditKey(CKeyB& key, vexo::DialogBoxes* boxes, QWidget* parent)
    : EditorDialog(
          QStringLiteral("Параметры ключа"), boxes, [this](int) { m_logic.Changed(); }, parent),
      m_logic(key) {
  Row(QStringLiteral("Уровень"), AddEdit(ed::kKeyLevel));
  Row(QStringLiteral("Номер"), AddEdit(ed::kKeyNumber));
  Row(QStringLiteral("Владелец"), AddEdit(ed::kKeyOwner));
  Row(QStringLiteral("Регион"), AddEdit(ed::kKeyPrefix));
  Row(QStringLiteral("Примечание"), AddEdit(ed::kKeyComm));
  AddButtons(QStringLiteral("Отменить"), true);
  const End ok = [this] { return m_logic.OnOK(*this, Boxes()); };
  // The ends are given as accept, cancel and close box. Cancel returns without calling the logic,
  // so edits are dropped without a question, while the close box goes through OnOK as Enter does.
  SetEnds(
      ok, [] { return EditorEnd::Cancel; }, ok);
  m_logic.OnInitDialog(*this);
}

// ---- one name

EditNode::EditNode(const std::wstring& caption, const std::wstring& value, vexo::DialogBoxes* boxes,
                   QWidget* parent)
    : EditorDialog(
          QString::fromStdWString(caption), boxes, [](int) {}, parent),
      m_logic(caption, value) {
  // The field has no label because the caller's caption names it. The change callback is empty:
  // cancelling drops the text unasked, so nothing needs to know whether it was edited.
  Row(AddEdit(ed::kNodeText));
  AddButtons(QStringLiteral("Отмена"), true);
  const End cancel = [] { return EditorEnd::Cancel; };
  // Here the close box cancels, unlike in CEditKey. Only the first end runs OnOK, so the caller
  // should take Value() only after an accepted exec().
  SetEnds([this] { return m_logic.OnOK(*this, Boxes()); }, cancel, cancel);
  m_logic.OnInitDialog(*this);
  resize(360, sizeHint().height());
}
