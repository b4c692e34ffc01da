#pragma once
// The journal of events as Tavrin shows and prints it, without its windows: the events the
// selection found, by their key and in their order, read by the console's page painter as
// journal records bound to their lifts; the selection itself from the console dialog's request
// over the journal database; and the page plan with its header.
//
// GUI thread: the selection is short and runs while the selection dialog waits.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "console/views/JournalPrint.h"
#include "reports/app/ReportFrame.h"
#include "reports/data/EventSelect.h"
#include "reports/data/JournalTables.h"

class CRootB;
class SDBConnect;

namespace vexo::tavrin {

class CJournalDoc final : public journal::ISelectionRecords {
 public:
  explicit CJournalDoc(CRootB& root) : m_root(root) {}

  // The event of the key; a key not yet there gets an empty event.
  Journal::EventA& Event(std::int64_t key) { return m_events[key]; }
  const std::vector<std::int64_t>& Order() const { return m_order; }
  std::uint32_t Count() const { return static_cast<std::uint32_t>(m_order.size()); }
  void Clear();
  // The rows in their order after the events there were; an event seen twice keeps its place.
  void Append(IRowSource<Journal::EventA>& rows);

  // Row `number` from 1 as a journal record, its state decoded and its lift bound.
  bool Read(std::uint32_t number, CJourRecord& record) override;
  void Close() override {}

  static CJourRecord RecordOf(const Journal::EventA& event);

 private:
  CRootB& m_root;
  std::map<std::int64_t, Journal::EventA> m_events;
  std::vector<std::int64_t> m_order;
};

// The statement's terms of the selection dialog's request: every lift of the park is open to
// the report client, every operator's records are shown.
EventSelectParams JournalParams(const CDispMsg::OpenJour& request, std::int32_t team);
// The events of the terms on the connection into the document (cleared first); the count. A
// database failure throws ReportFailure with its text.
std::uint32_t SelectJournal(SDBConnect* connection, const EventSelectParams& params, CJournalDoc& doc);

}  // namespace vexo::tavrin
