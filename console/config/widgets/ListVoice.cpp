/*
 * Lists saved conversations and turns mouse input into picking, playing and saving. Fill puts the
 * key of each conversation into its cells; a click reads the key back and hands it to m_pick, on
 * which the play and save commands then work. The delegate follows the same key to the header to
 * choose the background. The answers table is held by reference, so it must outlive the list, and
 * Fill has to run again before added conversations get a row.
 */
#include "console/config/widgets/ListVoice.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>

#include "common/link/errors/ErrorXML.h"

namespace {

constexpr int kKeyRole = Qt::UserRole;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

// Paints the cells of a marked conversation on the light cyan; the mark is read from the table at
// every paint, so it shows as soon as it is set.
class CListVoice::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(CListVoice& list) : QStyledItemDelegate(&list), m_list(list) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // The base class has just filled the option from the model, background included, so the colour
    // must be set after that call.
    if (m_list.PlayedAt(index.row())) option->backgroundBrush = CListVoice::PlayedColor();
  }

 private:
  CListVoice& m_list;
};

CListVoice::CListVoice(vexo::VoiceAnswers& answers, vexo::IConversationPlayer& owner, QWidget* parent)
    : QTableWidget(parent), m_answers(answers), m_pick(answers, owner) {
  setColumnCount(2);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setColumnWidth(0, kStartWidth);
  setColumnWidth(1, kLengthWidth);
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  // The view does not take ownership of a delegate; this one is deleted as a child of the list.
  setItemDelegate(new Delegate(*this));
  m_showMenu = [](QMenu& menu, const QPoint& global) { menu.exec(global); };
  m_askPath = [this](const QString& name) { return AskSavePath(this, name); };
}

std::optional<QString> CListVoice::AskSavePath(QWidget* parent, const QString& name) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(Q(vexo::VoiceSaveFilter(StrFromRes(vexo::kStrWaveFilter))));
  // Added only when the chosen name has no suffix: "call" becomes "call.wav".
  dialog.setDefaultSuffix(QStringLiteral("wav"));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

void CListVoice::Fill() {
  clearContents();
  setRowCount(0);
  for (const vexo::VoiceRow& r : vexo::VoiceRows(m_answers)) {
    const int row = rowCount();
    setRowCount(row + 1);
    auto* start = new QTableWidgetItem(Q(vexo::VoiceStartText(r.header.start)));
    // The key is kept as a 64-bit number in the cell; KeyAt narrows it back to 32 bits.
    start->setData(kKeyRole, static_cast<qulonglong>(r.key));
    setItem(row, 0, start);
    auto* length = new QTableWidgetItem(Q(vexo::VoiceLengthText(r.header.frames)));
    length->setData(kKeyRole, static_cast<qulonglong>(r.key));
    setItem(row, 1, length);
  }
}

// A row number outside the table has no cell and gives none, so callers need no range check.
std::optional<std::uint32_t> CListVoice::KeyAt(int row) const {
  const QTableWidgetItem* cell = item(row, 0);
  if (!cell) return std::nullopt;
  return static_cast<std::uint32_t>(cell->data(kKeyRole).toULongLong());
}

// Goes from row to key, to table entry, to header. A miss at any step counts as not played, so a
// row whose conversation has left the table since the last Fill is painted plainly.
bool CListVoice::PlayedAt(int row) const {
  const auto key = KeyAt(row);
  if (!key) return false;
  const auto it = m_answers.find(*key);
  if (it == m_answers.end()) return false;
  const auto header = vexo::ReadVoiceHeader(it->second);
  return header && header->PlayedHere();
}

std::optional<std::uint32_t> CListVoice::FirstSelectedKey() const {
  // A selected row comes up twice below, once per column, and in no promised order; the smallest
  // row number settles both. -1 means nothing is selected.
  int first = -1;
  for (const QModelIndex& index : selectionModel()->selectedIndexes())
    if (first < 0 || index.row() < first) first = index.row();
  return first < 0 ? std::nullopt : KeyAt(first);
}

// Saves the conversation held by m_pick, not the selected row. With no default name, or when the
// path question is cancelled, nothing is written.
void CListVoice::SaveToFile() {
  const auto name = m_pick.DefaultFileName();
  if (!name) return;
  const auto path = m_askPath(Q(*name));
  if (!path) return;
  m_pick.SaveToFile(path->toStdWString());
}

void CListVoice::RunCommand(std::uint32_t command) {
  if (command == vexo::kCmdPlayConversation) Play();
  if (command == vexo::kCmdSaveConversation) SaveToFile();
}

void CListVoice::BuildMenu(QMenu& menu) const {
  for (const std::uint32_t id : {vexo::kCmdPlayConversation, vexo::kCmdSaveConversation})
    menu.addAction(Q(StrFromRes(id)))->setData(static_cast<int>(id));
}

void CListVoice::mousePressEvent(QMouseEvent* event) {
  // The base class moves the selection to the pressed row, so it must run before the key is read.
  QTableWidget::mousePressEvent(event);
  const auto key = FirstSelectedKey();
  if (!key) return;
  if (event->button() == Qt::LeftButton) {
    m_pick.Pick(*key);
    return;
  }
  if (event->button() != Qt::RightButton || !m_pick.PickForMenu(*key)) return;
  QMenu menu(this);
  menu.setSeparatorsCollapsible(false);
  BuildMenu(menu);
  // Zero means the menu was closed without a choice. The command runs only after the menu has
  // returned, not inside its signal.
  std::uint32_t chosen = 0;
  connect(&menu, &QMenu::triggered, &menu,
          [&chosen](QAction* action) { chosen = static_cast<std::uint32_t>(action->data().toInt()); });
  m_showMenu(menu, event->globalPosition().toPoint());
  if (chosen != 0) RunCommand(chosen);
}

void CListVoice::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  // The first press of the double click has already gone through mousePressEvent; while m_pick is
  // busy no playback is started.
  if (m_pick.Busy()) return;
  if (const auto key = FirstSelectedKey()) m_pick.PickAndPlay(*key);
}
