/*
 * Lets the user pick from a list and hands the pick back as a mask, a set of right masks, a name
 * or a user pointer. Constructors fill the list from the choice functions; OnOK gathers the
 * checked or selected values, refuses an empty choice in most dialogs, sets m_result and ends with
 * 1. The user chooser has no m_result: its OnOK applies the choice itself. Cancel ends with 2, so
 * callers must compare with 1 and not test for nonzero.
 */
#include "console/users/widgets/Choosers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "console/users/LiftAccess.h"
#include "console/users/Rights.h"
#include "console/users/TabUserDisp.h"
#include "platform/resources/Resources.h"

namespace vexo::choose {

namespace {

std::wstring Text(int id, const wchar_t* fallback) {
  return LoadResString(static_cast<std::uint32_t>(id)).value_or(fallback);
}

QDialogButtonBox* Buttons(QDialog* dialog, const std::wstring& ok, const std::function<void()>& onOk) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* okButton = buttons->addButton(QString::fromStdWString(ok), QDialogButtonBox::AcceptRole);
  okButton->setObjectName(QStringLiteral("b1"));
  okButton->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("b2"));
  // Clicks are connected directly and the box's accepted signal is left unused, so OnOK decides
  // whether the dialog closes. Cancel reaches the overridden reject through the virtual call and
  // ends with 2.
  QObject::connect(okButton, &QPushButton::clicked, dialog, onOk);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

CheckChooser::CheckChooser(const wchar_t* name, const std::wstring& caption, const std::wstring& note,
                           const std::wstring& ok, int treeId, QWidget* parent)
    : QDialog(parent), m_tree(new QTreeWidget(this)) {
  setObjectName(QString::fromWCharArray(name));
  setWindowTitle(QString::fromStdWString(caption));
  m_tree->setObjectName(QStringLiteral("t%1").arg(treeId));
  m_tree->setHeaderHidden(true);
  m_tree->setRootIsDecorated(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromStdWString(note), this));
  layout->addWidget(m_tree);
  // OnOK is still pure here; the lambda runs on a click, when the derived object is complete.
  layout->addWidget(Buttons(this, ok, [this] { OnOK(); }));
  resize(380, 360);
}

// The data is an integer wide enough for a pointer: a group bit, a right's code or a CUserDisp
// address, which the matching OnOK casts back.
void CheckChooser::AddChoice(const std::wstring& text, quintptr data, bool checked) {
  auto* item = new QTreeWidgetItem(m_tree, QStringList{QString::fromStdWString(text)});
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  item->setData(0, Qt::UserRole, QVariant::fromValue(data));
}

std::vector<quintptr> CheckChooser::Checked() const {
  std::vector<quintptr> data;
  for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
    if (m_tree->topLevelItem(i)->checkState(0) == Qt::Checked)
      data.push_back(m_tree->topLevelItem(i)->data(0, Qt::UserRole).value<quintptr>());
  return data;
}

CDialAddGroup::CDialAddGroup(const CTabUserDisp& table, std::uint32_t granted, const std::wstring& caption,
                             UserBoxes& boxes, QWidget* parent)
    : CheckChooser(L"d170", caption.empty() ? L"Добавить доступ к группам лифтов" : caption,
                   L"Установите флажок у выбранных групп лифтов", L"Изменить", 1031, parent),
      m_boxes(boxes) {
  // GroupBit's result is dereferenced without a test, so GroupChoices must return only groups
  // whose number has a bit in the mask.
  for (const CGroupDisp* g : GroupChoices(table, granted))
    AddChoice(GroupText(*g), *access::GroupBit(g->Number));
}

// Joins the checked bits: groups 1 and 5, bits 1 and 16, give 17. With nothing checked the message
// appears and the dialog stays open.
void CDialAddGroup::OnOK() {
  std::uint32_t mask = 0;
  for (quintptr bit : Checked()) mask |= static_cast<std::uint32_t>(bit);
  if (mask == 0) {
    m_boxes.Message(Text(34080, L"Не выбрано ни одной группы"), UserBoxIcon::kNone);
    return;
  }
  m_result = mask;
  done(1);
}

CDialMemberGroup::CDialMemberGroup(const CTabUserDisp& table, std::uint32_t membership, QWidget* parent)
    : CheckChooser(L"d16103", L"Членство в группах лифтов",
                   L"Установите/снимите флажок у выбранных групп лифтов", L"Изменить", 1031, parent) {
  for (const CGroupDisp* g : GroupChoices(table)) {
    const std::uint32_t bit = *access::GroupBit(g->Number);
    AddChoice(GroupText(*g), bit, (membership & bit) != 0);
  }
}

// An empty choice is valid here: 0 means membership in no group. The result is the complete new
// membership, not the difference from the old one.
void CDialMemberGroup::OnOK() {
  m_result = 0;
  for (quintptr bit : Checked()) m_result |= static_cast<std::uint32_t>(bit);
  done(1);
}

CDialAddRight::CDialAddRight(std::uint32_t groupMask, const Masks& masks, UserBoxes& boxes, QWidget* parent)
    : CheckChooser(L"d171", L"Выбранные права на действия с лифтами группы",
                   L"Установите флажок у выбранных прав", L"Продолжить", 1032, parent),
      m_groupMask(groupMask),
      m_boxes(boxes) {
  for (int code : RightChoices(groupMask, masks)) AddChoice(RightText(code), static_cast<quintptr>(code));
}

void CDialAddRight::OnOK() {
  std::vector<int> codes;
  for (quintptr code : Checked()) codes.push_back(static_cast<int>(code));
  // No value from RightsChosen counts as no choice; the dialog then stays open and m_result is
  // unchanged.
  const auto chosen = RightsChosen(m_groupMask, codes);
  if (!chosen) {
    m_boxes.Message(Text(34081, L"Не выбрано ни одного права"), UserBoxIcon::kNone);
    return;
  }
  m_result = *chosen;
  done(1);
}

CDialAddUsers::CDialAddUsers(const CTabUserDisp& table, int groupNumber, QWidget* parent)
    : CheckChooser(L"d176", L"Список добавляемых пользователей",
                   L"Установите флажок у выбранных пользователей", L"Добавить", 1033, parent),
      m_number(groupNumber) {
  // Items hold the addresses of user records, so those must not be deleted or moved while the
  // dialog is open.
  for (CUserDisp* u : UserChoices(table, groupNumber)) AddChoice(u->Name, reinterpret_cast<quintptr>(u));
}

// The caller gets no list: AddUsers receives the users and the group number here. When it returns
// false the result is 2, the same as Cancel.
void CDialAddUsers::OnOK() {
  std::vector<CUserDisp*> users;
  for (quintptr u : Checked()) users.push_back(reinterpret_cast<CUserDisp*>(u));
  done(AddUsers(users, m_number) ? 1 : 2);
}

ListChooser::ListChooser(const wchar_t* name, const std::wstring& caption, QWidget* parent)
    : QDialog(parent), m_list(new QComboBox(this)) {
  setObjectName(QString::fromWCharArray(name));
  setWindowTitle(QString::fromStdWString(caption));
  m_list->setObjectName(QStringLiteral("c1034"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addStretch();
  layout->addWidget(Buttons(this, L"Продолжить", [this] { OnOK(); }));
  resize(380, 140);
}

CDialSelDefaultProfil::CDialSelDefaultProfil(const CTabUserDisp& table, const CUserDisp& user,
                                             UserBoxes& boxes, QWidget* parent)
    : ListChooser(L"d183", L"Выбор профиля по умолчанию", parent), m_boxes(boxes) {
  for (const std::wstring& name : ProfileChoices(table, user)) m_list->addItem(QString::fromStdWString(name));
  m_list->model()->sort(0);
  // Adding to an empty combo box selects an item; clearing that lets OnOK tell a real choice from
  // none by an index below 0.
  m_list->setCurrentIndex(-1);
}

void CDialSelDefaultProfil::OnOK() {
  if (m_list->currentIndex() < 0) {
    m_boxes.Message(Text(34085, L"Не выбран профиль"), UserBoxIcon::kNone);
    return;
  }
  m_result = m_list->currentText().toStdWString();
  done(1);
}

CDialSelModelUser::CDialSelModelUser(const CTabUserDisp& table, const CUserDisp& edited, UserBoxes& boxes,
                                     QWidget* parent)
    : ListChooser(L"d177", L"Выбор пользователя-прототипа", parent), m_boxes(boxes) {
  for (CUserDisp* u : SourceChoices(table, edited))
    m_list->addItem(QString::fromStdWString(u->GetDisplayPath()),
                    QVariant::fromValue(reinterpret_cast<quintptr>(u)));
  // Sorting moves whole items, so each path keeps the pointer stored with it.
  m_list->model()->sort(0);
  m_list->setCurrentIndex(-1);
}

void CDialSelModelUser::OnOK() {
  if (m_list->currentIndex() < 0) {
    m_boxes.Message(Text(34086, L"Не выбран пользователь - прототип"), UserBoxIcon::kNone);
    return;
  }
  // The result points at an existing record, not a copy, and is usable only as long as that record
  // lives.
  m_result = reinterpret_cast<CUserDisp*>(m_list->currentData().value<quintptr>());
  done(1);
}

}  // namespace vexo::choose
