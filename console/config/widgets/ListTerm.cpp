/*
 * Shows one row per terminal record and starts external programs for a chosen device. Fill stores
 * each record's key in its address cell; BuildMenu reads the key of the first selected row into
 * m_chosen, and RunTool passes it on to the program. Menu entries carry their command ids as data,
 * so a click comes back through RunCommand. Starting, beeping and showing the menu are replaceable
 * functions with defaults set in the constructor. Without a prior Attach, Fill leaves the list
 * empty.
 */
#include "console/config/widgets/ListTerm.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QString>

#include "common/link/errors/ErrorXML.h"
#include "console/config/TermRecords.h"
#include "platform/process/ProgramSearch.h"

namespace {
QString Res(std::uint32_t id) { return QString::fromStdWString(StrFromRes(id)); }
}  // namespace

CListTerm::CListTerm(QWidget* parent) : QTableWidget(parent) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  m_refreshAction = new QAction(this);
  m_refreshAction->setShortcut(QKeySequence::Refresh);
  // The shortcut answers only while the list or one of its children has the focus.
  m_refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  m_refreshAction->setText(Res(kStrListTermRefresh));
  connect(m_refreshAction, &QAction::triggered, this, [this] { Refresh(); });
  addAction(m_refreshAction);
  m_programDir = vexo::OwnProgramPath().parent_path();
  m_spawn = [](const std::filesystem::path& program, const std::vector<std::string>& args,
               std::string_view input) { return vexo::SpawnProgramWithInput(program, args, input); };
  m_beep = [] { QApplication::beep(); };
  m_showMenu = [](QMenu& menu, const QPoint& global) { menu.exec(global); };
}

void CListTerm::SetTools(const TermToolLink& link, std::filesystem::path programDir) {
  m_link = link;
  m_programDir = std::move(programDir);
}

void CListTerm::SetStarter(Spawn spawn, std::function<void()> beep) {
  m_spawn = std::move(spawn);
  m_beep = std::move(beep);
}

void CListTerm::Refresh() {
  // The old rows go before the request, so they cannot pass for its answer; the list stays empty
  // until Fill runs again.
  setRowCount(0);
  if (m_refresh) m_refresh();
}

void CListTerm::BuildMenu(QMenu& menu) {
  // Cleared first, so that a menu built without a selection does not leave the device of an
  // earlier menu to RunTool.
  m_chosen.reset();
  int first = -1;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    if (first < 0 || index.row() < first) first = index.row();
  if (first >= 0 && item(first, 0)) m_chosen = item(first, 0)->data(Qt::UserRole).toInt();
  const auto add = [&menu](std::uint32_t id) { menu.addAction(Res(id))->setData(static_cast<int>(id)); };
  add(kStrListTermRefresh);
  if (!m_chosen) return;
  menu.addSeparator();
  add(kStrListTermFlasmo);
  // Looked for at every click: the tool may come or go while the list is open.
  if (vexo::FindProgram(TermToolProgram(TermTool::Flashpeek), m_programDir)) add(kStrListTermFlashpeek);
}

void CListTerm::RunCommand(int id) {
  switch (id) {
    case kStrListTermRefresh:
      Refresh();
      break;
    case kStrListTermFlasmo:
      RunFlasmo();
      break;
    case kStrListTermFlashpeek:
      RunFlashpeek();
      break;
    default:
      break;
  }
}

void CListTerm::RunFlasmo() { RunTool(TermTool::Flasmo); }

void CListTerm::RunFlashpeek() { RunTool(TermTool::Flashpeek); }

void CListTerm::RunTool(TermTool tool) {
  if (!m_chosen) return;
  // Searched again although the menu may have just found it: the file can vanish between the menu
  // and the click, and Flasmo is offered without any search.
  const auto program = vexo::FindProgram(TermToolProgram(tool), m_programDir);
  if (!program) {
    m_beep();
    return;
  }
  const vexo::SpawnResult started =
      m_spawn(*program, TermToolArgs(tool, m_link, *m_chosen), TermToolInput(m_link.key));
  if (started.pid == 0) m_beep();
}

void CListTerm::contextMenuEvent(QContextMenuEvent* event) {
  // The right button's press has already selected the row under the pointer.
  QMenu menu(this);
  BuildMenu(menu);
  // The default m_showMenu blocks until the menu closes. A replacement must not return before the
  // choice is made either, since the menu is destroyed at the end of this method.
  connect(&menu, &QMenu::triggered, this, [this](QAction* action) { RunCommand(action->data().toInt()); });
  m_showMenu(menu, event->globalPos());
}

void CListTerm::Attach(const TermRecords& records, std::function<void()> refresh) {
  m_records = &records;
  m_refresh = std::move(refresh);
}

void CListTerm::Fill() {
  setRowCount(0);
  if (!m_records) return;
  // Rows and keys both come from this one snapshot, so a change of the records meanwhile cannot
  // mix them up.
  const auto records = m_records->Snapshot();
  const auto rows = TermRows(records);
  auto record = records.begin();  // the rows stand in the records' order
  setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const TermRow& row = rows[static_cast<std::size_t>(i)];
    auto* address = new QTableWidgetItem(QString::fromStdWString(row.address));
    // The iterator moves one step per row, so TermRows must give exactly one row per record; one
    // left out would shift the keys of all later rows.
    address->setData(Qt::UserRole, static_cast<int>((record++)->first));
    setItem(i, 0, address);
    setItem(i, 1, new QTableWidgetItem(QString::fromStdWString(row.type)));
    setItem(i, 2, new QTableWidgetItem(QString::fromStdWString(row.version)));
  }
}
