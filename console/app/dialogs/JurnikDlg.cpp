/*
 * Lists the check points of one lift and shows the selected record in the grid below. The
 * constructor only arms a one-shot timer; OnFirstTick then loads the list through the source, or
 * ends the dialog when that fails. RootCheckPointSource reads from the root directly or, when the
 * root is remote, from answers that Fetch has collected, so there Fetch must come before Read.
 */
#include "console/app/dialogs/JurnikDlg.h"

#include <QTimer>
#include <QVBoxLayout>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/views/OwnerDrawn.h"
#include "console/views/RecordsList.h"

using vexo::OleDate;
using vexo::views::CheckPointData;

bool RootCheckPointSource::Open(std::int32_t lift, const OleDate& from, const OleDate& to,
                                std::uint32_t& count) {
  // Answers kept from an earlier selection would otherwise be found by Read under the same record
  // numbers.
  m_kept.clear();
  return m_root.StateOpenErr(count, lift, from, to);
}

// Without a remote link there is nothing to collect. A link error is reported through the root and
// becomes false, leaving m_kept as it was.
bool RootCheckPointSource::Fetch(std::int32_t lift, std::uint32_t count) {
  if (!m_root.m_remote) return true;
  try {
    m_root.m_sender.RequestErr(static_cast<std::uint32_t>(lift), count, nullptr);
  } catch (const ErrorXML& e) {
    m_root.MessageF(e.Text(), e.Code(), true);
    return false;
  }
  m_kept = m_root.m_sender.Records();
  return true;
}

// Gives nothing for a record that is missing or can't be parsed. Remotely the length is the number
// of bytes received; locally the buffer has a fixed size, so GetCheckPoint reports the length
// separately.
std::optional<CheckPointData> RootCheckPointSource::Read(std::uint32_t index, std::int32_t lift) {
  if (m_root.m_remote) {
    const auto it = m_kept.find(index);
    if (it == m_kept.end()) return std::nullopt;
    CDispMsg::ErrRecord r;
    if (!it->second.ParseErr(r, vexo::views::kCheckPointMaxBytes)) return std::nullopt;
    m_bytes = std::move(r.bytes);
    return CheckPointData{static_cast<std::int32_t>(r.lift), r.time,
                          static_cast<std::uint32_t>(m_bytes.size()), m_bytes};
  }
  std::int32_t id = lift;
  std::uint32_t value1 = 0, value2 = 0, length = 0;
  OleDate date;
  std::array<std::uint8_t, CRoot::kCheckPointBytes> bytes{};
  if (!m_root.GetCheckPoint(index, id, value1, value2, date, length, bytes)) return std::nullopt;
  m_bytes.assign(bytes.begin(), bytes.end());
  return CheckPointData{id, date, length, m_bytes};
}

void RootCheckPointSource::Close() { m_root.CloseCheckPoint(); }

CJurnikDlg::CJurnikDlg(CLift& lift, Parts parts, QWidget* parent)
    : QDialog(parent),
      m_lift(lift),
      m_parts(std::move(parts)),
      m_list(new vexo::views::CRecordsList(this)),
      m_grid(new vexo::views::CEventsGrid(this)),
      m_timer(new QTimer(this)) {
  setWindowTitle(QString::fromStdWString(lift.GetDisplayName() + L"," + lift.GetVersionText()));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list, 1);
  m_grid->setMinimumSize(m_grid->sizeHint());
  layout->addWidget(m_grid);
  resize(582, 420);
  connect(m_list, &QTreeWidget::itemClicked, this, [this] { ShowSelected(); });
  // Moving through the rows by keyboard sends no click, so the grid needs this second trigger.
  m_list->onKey = [this] { ShowSelected(); };
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
    // Toggles the mark of the first selected row from the top and stops there, so one double click
    // changes one row at most.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
      if (!m_list->topLevelItem(row)->isSelected()) continue;
      m_list->ToggleMarkAt(m_list->topLevelItem(row));
      break;
    }
    m_list->viewport()->update();
  });
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, &CJurnikDlg::OnFirstTick);
  m_timer->start(kTimerMs);
}

CJurnikDlg::~CJurnikDlg() { m_list->Clear(); }

void CJurnikDlg::OnFirstTick() {
  m_timer->stop();
  const OleDate now = m_parts.now ? m_parts.now() : OleDate::Now();
  // A missing source is treated like a failed load: the message, then the end of the dialog.
  if (m_parts.source && m_list->LoadCheckPoints(*m_parts.source, m_lift.IdDB, now)) return;
  if (m_parts.info) m_parts.info(StrFromRes(34087));
  // Queued, so the dialog ends after this handler has returned; the call is dropped if the dialog
  // is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { reject(); }, Qt::QueuedConnection);
}

void CJurnikDlg::ShowSelected() {
  const vexo::views::TCheckPointRecord* r = m_list->FirstSelected();
  if (!r) return;
  m_grid->SetValues(*r);
  m_grid->repaint();
}

// Accepting and rejecting both pass through here, so the records go as soon as the dialog ends;
// the destructor covers deletion without an ending.
void CJurnikDlg::done(int result) {
  m_list->Clear();
  QDialog::done(result);
}
