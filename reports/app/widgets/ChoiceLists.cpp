/*
 * Turns fault flags and event codes into selected list items and back. Put fills a list and stores
 * each item's code under Qt::UserRole, and selecting and reading work from that code, not from the
 * item's position or text. The three derived lists fill themselves from state their owner holds by
 * reference. The mouse handlers replace those of QListWidget entirely.
 */
#include "reports/app/widgets/ChoiceLists.h"

#include <QMouseEvent>

#include <algorithm>

#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {

namespace {
constexpr std::uint32_t kStrColumn = 33373;  // "Неисправности"
}  // namespace

ChoiceList::ChoiceList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::MultiSelection);
  setAccessibleName(QString::fromStdWString(ResText(kStrColumn)));
}

// An item created with the list as its parent appends itself and is owned by it. Clearing drops
// the old selection too, so callers select after Put.
void ChoiceList::Put(const std::vector<ChoiceItem>& items) {
  clear();
  for (const ChoiceItem& c : items) {
    auto* item = new QListWidgetItem(QString::fromStdWString(c.text), this);
    item->setData(Qt::UserRole, c.data);
  }
}

std::vector<std::int32_t> ChoiceList::SelectedCodes() const {
  std::vector<std::int32_t> codes;
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected()) codes.push_back(item(i)->data(Qt::UserRole).toInt());
  return codes;
}

void ChoiceList::SelectFaults(const FaultChoice& choice) {
  for (int i = 0; i < count(); ++i) {
    const int bit = item(i)->data(Qt::UserRole).toInt();
    // The range is tested before the index is used; an item whose code is no fault bit ends up
    // unselected.
    item(i)->setSelected(bit >= 0 && bit < kReportFaults && choice[static_cast<std::size_t>(bit)]);
  }
}

void ChoiceList::mousePressEvent(QMouseEvent* e) {
  QListWidgetItem* hit = itemAt(e->position().toPoint());
  if (e->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
  if (hit && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)) {
    const bool select = !hit->isSelected();
    hit->setSelected(select);
    // NoUpdate moves the current item without touching the selection, which the toggle above has
    // just set.
    if (select && e->button() == Qt::LeftButton) setCurrentItem(hit, QItemSelectionModel::NoUpdate);
  }
  e->accept();
}

void ChoiceList::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
// The base class is not called, so dragging selects nothing.
void ChoiceList::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void ChoiceList::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt gives the second click of a double click as a press first; the double click itself does
  // nothing, so that press is taken back.
  QListWidgetItem* hit = itemAt(e->position().toPoint());
  if (hit && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton))
    hit->setSelected(!hit->isSelected());
  e->accept();
}

bool CListErrorRpt::Fill() {
  Put(FaultItems());
  SelectFaults(m_flags);
  return true;
}

// The owner's flags are cleared first, so with nothing selected they stay all clear and the result
// is false.
bool CListErrorRpt::ReadFaultSelection() {
  m_flags = {};
  const std::vector<std::int32_t> codes = SelectedCodes();
  for (std::int32_t bit : codes)
    if (bit >= 0 && bit < kReportFaults) m_flags[static_cast<std::size_t>(bit)] = true;
  return !codes.empty();
}

bool CListMessage::Fill(const EventTextTable& eventTexts) {
  Put(MessageItems(eventTexts));
  // Only the first m_count codes count, limited to what the vector holds: a count of 5 with 3
  // codes uses 3, a negative one uses none. A count of 0 or less selects every item below.
  const auto chosen = m_codes.begin() + std::min<std::ptrdiff_t>(std::max(m_count, 0), std::ssize(m_codes));
  for (int i = 0; i < count(); ++i) {
    const std::int32_t code = item(i)->data(Qt::UserRole).toInt();
    item(i)->setSelected(m_count <= 0 || std::find(m_codes.begin(), chosen, code) != chosen);
  }
  return true;
}

bool CListError::Fill(bool firstInRun, const std::wstring& parkNameLock) {
  // On later fills of the run the bits chosen so far are kept and shown again.
  if (firstInRun) m_chosen = FirstIdleChoice(parkNameLock);
  Put(FaultItems());
  SelectFaults(m_chosen);
  return true;
}

}  // namespace vexo::tavrin
