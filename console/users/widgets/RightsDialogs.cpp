/*
 * Shows and edits rights as a table of marks with one row per right; the columns are groups for a
 * single user, or users for a single group. The derived constructor collects its columns, calls
 * Build for headers, widths and placement, then sets the marks read by MarksOf. OnOK asks and
 * calls Save, which writes the marks back column by column with StoreMarks. Table column c + 1
 * belongs to entry c of the group or user list, as column 0 holds the names.
 */
#include "console/users/widgets/RightsDialogs.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

#include "console/users/Rights.h"
#include "console/users/RightsTables.h"
#include "console/users/TabUserDisp.h"
#include "platform/profile/AppProfile.h"
#include "platform/resources/Resources.h"

namespace {

using namespace vexo::rights;

constexpr wchar_t kSection[] = L"Param";

std::wstring Text(int id, const wchar_t* fallback) {
  return vexo::LoadResString(static_cast<std::uint32_t>(id)).value_or(fallback);
}

}  // namespace

CHeaderRights::CHeaderRights(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Makes room for wrapped titles at 2.7 times the normal height. Multiplying first keeps the
// fraction: 24 gives 1296 / 20 = 64.
QSize CHeaderRights::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  size.setHeight(size.height() * 54 / 20);
  return size;
}

// Columns not in m_ownerDrawn get Qt's own painting. The others are drawn by hand so that a long
// title can wrap over several lines.
void CHeaderRights::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!m_ownerDrawn.count(logicalIndex)) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  const QString text = model()->headerData(logicalIndex, Qt::Horizontal).toString().left(256);
  painter->save();
  painter->setPen(palette().color(QPalette::Mid));
  painter->setBrush(palette().color(QPalette::Button));
  // drawRect's outline reaches one pixel past the width and height, hence the -1: for a section at
  // 0 that is 100 wide, the frame is at 0 and 99 and the fill covers 1 to 98.
  painter->drawRect(rect.adjusted(0, 0, -1, -1));
  painter->fillRect(
      QRect(QPoint(rect.left() + 1, rect.top() + 1), QPoint(rect.right() - 1, rect.bottom() - 1)),
      palette().color(QPalette::Button));
  painter->setPen(palette().color(QPalette::ButtonText));
  painter->drawText(rect.adjusted(3, 1, -1, -1), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
  painter->restore();
}

RightsDialog::RightsDialog(RightsList* list, CHeaderRights* header, vexo::UserBoxes& boxes,
                           vexo::AppProfile& profile, const wchar_t* placementEntry,
                           const wchar_t* widthsEntry, QWidget* parent)
    : QDialog(parent),
      m_list(list),
      m_boxes(boxes),
      m_profile(profile),
      m_placementEntry(placementEntry),
      m_widthsEntry(widthsEntry) {
  // The dialog owns the list as its parent. The header must be a CHeaderRights, since Build casts
  // the list's header back to it.
  m_list->setParent(this);
  m_list->setHorizontalHeader(header);
  m_list->move(7, 7);
  resize(760, 560);
  m_list->resize(width() - 14, height() - 14);
  setSizeGripEnabled(true);
}

void RightsDialog::Build(const std::wstring& caption, const QStringList& titles, bool namesLast) {
  // From here on resizeEvent adjusts the table, so the placement restored at the end of Build
  // resizes it along with the window.
  m_client = size();
  setWindowTitle(QString::fromStdWString(caption));
  const QString names = QString::fromStdWString(Text(34083, L"Доступ/право"));
  m_dataColumns = static_cast<int>(titles.size());
  QStringList headers{names};
  headers << titles;
  if (namesLast) headers << names;
  const std::vector<int> stored =
      ParseWidths(m_profile.GetProfileString(kSection, m_widthsEntry), m_dataColumns);
  QList<int> widths{kNamesColumnWidth};
  for (int w : stored) widths << w;
  if (namesLast) widths << kNamesColumnWidth;
  m_list->SetColumns(headers, widths);
  std::set<int> ownerDrawn;
  for (int c = 1; c <= m_dataColumns; ++c) ownerDrawn.insert(c);
  static_cast<CHeaderRights*>(m_list->horizontalHeader())->SetOwnerDrawn(ownerDrawn);
  QStringList rights;
  for (int r = 0; r < kRowCount; ++r) rights << QString::fromStdWString(RightText(r));
  m_list->SetRightNames(rights);
  m_list->SetLastDataColumn(m_dataColumns);
  if (namesLast)
    for (int r = 0; r < kRowCount; ++r)
      m_list->setItem(r, m_dataColumns + 1, new QTableWidgetItem(rights[r]));
  // The entry holds edges, not sizes: left 100 and right 860 restore a width of 760. Without a
  // usable entry the constructor's size stays.
  if (const auto p = ParsePlacement(m_profile.GetProfileString(kSection, m_placementEntry)))
    setGeometry(p->left, p->top, p->right - p->left, p->bottom - p->top);
}

void RightsDialog::OnOK() {
  if (!m_list->Changed()) {
    done(2);
    return;
  }
  switch (m_boxes.AskYesNoCancel(Text(33161, L"Сохранить ?"))) {
    case CloseAnswer::kCancel:
      return;
    case CloseAnswer::kNo:
      done(2);
      return;
    case CloseAnswer::kYes:
      // The result is 1 only if Save reports a changed record; a Yes that alters nothing gives 2,
      // like No.
      done(Save() ? 1 : 2);
      return;
  }
}

// Saves placement and widths on any path that ends through done(), discarding included. Right and
// bottom are computed from width and height because QRect::right() is one less, and the window
// would shrink by a pixel each time.
void RightsDialog::done(int result) {
  const QRect g = geometry();
  m_profile.WriteProfileString(
      kSection, m_placementEntry,
      FormatPlacement({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}));
  std::vector<int> widths;
  // Column 0 is skipped, so the first stored width is that of the first data column, as Build
  // expects.
  for (int c = 1; c < m_list->columnCount(); ++c) widths.push_back(m_list->columnWidth(c));
  m_profile.WriteProfileString(kSection, m_widthsEntry, FormatWidths(widths));
  QDialog::done(result);
}

void RightsDialog::closeEvent(QCloseEvent* e) {
  e->ignore();
  OnOK();
}

void RightsDialog::keyPressEvent(QKeyEvent* e) {
  // Enter is OK also without a default button.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    OnOK();
    return;
  }
  QDialog::keyPressEvent(e);
}

void RightsDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Before Build sets m_client there is no size to compare with. Afterwards the table grows by the
  // difference: a window going from 760 to 800 widens it from 746 to 786.
  if (!m_client.isValid()) return;
  // The table keeps its margins.
  const QSize delta = e->size() - m_client;
  m_client = e->size();
  m_list->resize(m_list->size() + delta);
}

// m_groups is filled before the body runs, and Build must come before SetMarked because it sets up
// the columns.
CDialRightGroups::CDialRightGroups(CUserDisp& user, const CTabUserDisp& table, bool plainMarks,
                                   vexo::UserBoxes& boxes, vexo::AppProfile& profile, QWidget* parent)
    : RightsDialog(new CListRightGroups(plainMarks), new CHeaderRightGroups, boxes, profile,
                   L"WinRightGroups", L"WidthColRightGroups", parent),
      m_user(user),
      m_groups(GroupColumns(table)) {
  setObjectName(QStringLiteral("d16105"));
  m_list->setObjectName(QStringLiteral("l1042"));
  QStringList titles;
  for (const CGroupDisp* g : m_groups) titles << QString::fromStdWString(g->Name);
  Build(Text(34082, L"Доступ и права на группы лифтов пользователя - ") + user.Name, titles, true);
  for (int c = 0; c < static_cast<int>(m_groups.size()); ++c) {
    const ColumnMarks marks = MarksOf(user, m_groups[static_cast<std::size_t>(c)]->Number);
    for (int r = 0; r < kRowCount; ++r) m_list->SetMarked(r, c + 1, marks[static_cast<std::size_t>(r)]);
  }
}

bool CDialRightGroups::Save() {
  bool changed = false;
  for (int c = 0; c < static_cast<int>(m_groups.size()); ++c) {
    ColumnMarks marks{};
    for (int r = 0; r < kRowCount; ++r) marks[static_cast<std::size_t>(r)] = m_list->Marked(r, c + 1);
    // StoreMarks stands before || so that it runs for each column; the other way round, the first
    // change would skip all later columns.
    changed = StoreMarks(m_user, m_groups[static_cast<std::size_t>(c)]->Number, marks) || changed;
  }
  return changed;
}

// The same table turned round: the group is fixed and the columns are users. m_users holds
// pointers to the user records, which must live as long as the dialog.
CDialRightUsers::CDialRightUsers(const CGroupDisp& group, const CTabUserDisp& table, bool plainMarks,
                                 vexo::UserBoxes& boxes, vexo::AppProfile& profile, QWidget* parent)
    : RightsDialog(new CListRightUsers(plainMarks), new CHeaderRightUsers, boxes, profile, L"WinRightUsers",
                   L"WidthColRightUsers", parent),
      m_number(group.Number),
      m_users(UserColumns(table)) {
  setObjectName(QStringLiteral("d138"));
  m_list->setObjectName(QStringLiteral("l1037"));
  QStringList titles;
  for (const CUserDisp* u : m_users) titles << QString::fromStdWString(u->Name);
  Build(Text(34084, L"Доступ и права пользователей на группу лифтов - ") + group.Name, titles, false);
  for (int c = 0; c < static_cast<int>(m_users.size()); ++c) {
    const ColumnMarks marks = MarksOf(*m_users[static_cast<std::size_t>(c)], m_number);
    for (int r = 0; r < kRowCount; ++r) m_list->SetMarked(r, c + 1, marks[static_cast<std::size_t>(r)]);
  }
}

bool CDialRightUsers::Save() {
  bool changed = false;
  for (int c = 0; c < static_cast<int>(m_users.size()); ++c) {
    ColumnMarks marks{};
    for (int r = 0; r < kRowCount; ++r) marks[static_cast<std::size_t>(r)] = m_list->Marked(r, c + 1);
    // Stores first and combines afterwards, so a change for one user doesn't keep the next from
    // being stored.
    changed = StoreMarks(*m_users[static_cast<std::size_t>(c)], m_number, marks) || changed;
  }
  return changed;
}
