/*
 * Two dialogs for editing names: CNameFloor edits a table of stop names, CNaimSost a single event
 * name kept in the root object. In CNameFloor the names live in m_logic; a finished cell edit goes
 * from the delegate through EndEdit to the logic, and the cell changes only if the logic takes it,
 * which keeps the two in step. CNaimSost writes to the root only when it is accepted.
 */
#include "console/config/widgets/NameFloor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "console/model/RootB.h"

namespace {

// The in-place editor of a name: ";" would split the stop in two, so it is not taken; the end of
// an edit goes through the dialog's rule.
class NameDelegate final : public QStyledItemDelegate {
 public:
  explicit NameDelegate(CNameFloor& dialog) : QStyledItemDelegate(&dialog), m_dialog(dialog) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* edit = new QLineEdit(parent);
    // The pattern must match the whole text, so "A;B" is refused while an empty name passes. The
    // editor owns the validator and takes it along when it closes.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;]*")), edit));
    return edit;
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const QString text = static_cast<QLineEdit*>(editor)->text();
    // After a refusal the model is left alone and the cell shows its former name again.
    if (m_dialog.EndEdit(index.row(), text.toStdWString())) model->setData(index, text);
  }

 private:
  CNameFloor& m_dialog;
};

}  // namespace

CNameFloor::CNameFloor(std::wstring text, vexo::DialogBoxes* boxes, QWidget* parent)
    : QDialog(parent),
      m_logic(std::move(text)),
      m_ownBoxes(this),
      m_boxes(boxes ? boxes : &m_ownBoxes),
      m_list(new QTableWidget(static_cast<int>(vexo::NameFloorLogic::kRows), 2)) {
  setWindowTitle(QStringLiteral("Наименование остановок"));
  m_list->setObjectName(QStringLiteral("1263"));
  m_list->setHorizontalHeaderLabels({QString::fromStdWString(vexo::ConfigString(12138)),
                                     QString::fromStdWString(vexo::ConfigString(33415))});
  m_list->setColumnWidth(0, 90);
  m_list->setColumnWidth(1, 70);
  m_list->verticalHeader()->hide();
  m_list->setShowGrid(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
  m_list->setItemDelegateForColumn(0, new NameDelegate(*this));
  const auto& names = m_logic.Names();
  // The table has kRows rows, so the logic must hold at least that many names.
  for (int row = 0; row < m_list->rowCount(); ++row) {
    m_list->setItem(row, 0,
                    new QTableWidgetItem(QString::fromStdWString(names[static_cast<std::size_t>(row)])));
    auto* number = new QTableWidgetItem(QString::number(row + 1));
    // Only the editable flag is removed; the number can still be clicked to select its row.
    number->setFlags(number->flags() & ~Qt::ItemIsEditable);
    m_list->setItem(row, 1, number);
  }
  auto* layout = new QVBoxLayout(this);
  // The table was created without a parent; the layout makes it a child of the dialog, which then
  // deletes it.
  layout->addWidget(m_list);
  resize(200, 360);
}

// The sign is checked before the cast, which would turn -1 into a huge index. Rows count from
// zero: the stop numbered 3 is name 2.
bool CNameFloor::EndEdit(int row, const std::optional<std::wstring>& text) {
  return row >= 0 && m_logic.Edit(static_cast<std::size_t>(row), text, *m_boxes);
}

// Accepting, rejecting and closing the window all arrive here. The code passed in is dropped, so
// exec returns Rejected even after names were changed.
void CNameFloor::done(int) {
  // Every way out is a close; the opener looks at the changed flag only.
  m_logic.OnClose();
  QDialog::done(QDialog::Rejected);
}

CNaimSost::CNaimSost(CRootB& root, QWidget* parent) : QDialog(parent), m_root(root), m_name(new QComboBox) {
  setWindowTitle(QStringLiteral("Наименование события пользователя (АБЛ)"));
  m_name->setObjectName(QString::number(kName));
  m_name->setEditable(true);
  m_name->setInsertPolicy(QComboBox::NoInsert);
  m_name->addItem(QStringLiteral("Пожарная опасность"));
  // Must follow addItem: the first item of an empty combo box becomes current and puts its own
  // text into the edit field.
  m_name->setEditText(QString::fromStdWString(root.NameLock));
  auto* ok = new QPushButton(QStringLiteral("OK"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CNaimSost::accept);
  connect(cancel, &QPushButton::clicked, this, &CNaimSost::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_name);
  layout->addLayout(buttons);
  resize(360, sizeHint().height());
}

void CNaimSost::accept() {
  // Stored before the dialog closes, so the caller finds the new name once exec returns; Cancel
  // goes to reject and leaves the root as it was.
  vexo::StoreUserEventName(m_root, m_name->currentText().toStdWString());
  QDialog::accept();
}
