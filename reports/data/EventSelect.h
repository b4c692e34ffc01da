#pragma once
// The journal print's selection of events (joined with the lift and the operator, filtered by the
// print dialog's choices) and the service-key lookup, each with its cloud twin. Texts from the
// dialog are bound as parameters, never written into the statement (a relayed statement carries
// them as quoted literals), and the search text matches only itself. Built and used on one
// thread, on the first connection; the period is given in local time.
#include <cstdint>
#include <string>
#include <vector>

#include "reports/data/CloudTables.h"
#include "reports/data/JournalTables.h"
#include "reports/data/QueryFrame.h"

class EventSelect;

struct EventSelectParams {
  static constexpr std::size_t kMaxStates = 1000;  // further values are left out

  vexo::OleDate from = vexo::OleDate::Null();
  vexo::OleDate to = vexo::OleDate::Null();
  std::int32_t lift = 0;                  // 0: every lift the access mask admits
  std::wstring text;                      // part of the event's name; empty for none
  std::int32_t key = 0;                   // service key number; 0 for none
  std::uint32_t flagSet = 0;              // the Flags bits tested: 1, 2, 4
  std::uint32_t flagValues = 0;           // whether bits 1 and 2 must be set
  std::wstring owner, mechanic, brigade;  // of the lift; empty for none
  std::uint32_t access = 0;
  std::int32_t oper = 0;             // the operator's user code; 0 for none
  std::vector<std::int32_t> states;  // Num among them; none for any
  std::int32_t team = 0;             // the cloud team's code (the structure root's IdDB)

  bool LiftTexts() const { return !owner.empty() || !mechanic.empty() || !brigade.empty(); }
};

namespace VEXOCloud {

class EventSelect : public CloudTwin<EventB> {
 public:
  EventSelect(SDBConnect* connection, ::EventSelect& journal, const EventSelectParams& params);
  std::wstring FromClause() override;
  void Where() override;

  EventSelectParams m_p;
  LiftB m_lift;
  HouseB m_house;
  StreetB m_street;
  PunctB m_punct;
  UserB m_user;
};

}  // namespace VEXOCloud

class EventSelect : public JournalQuery<Journal::EventB> {
 public:
  EventSelect(SDBConnect* connection, const EventSelectParams& params);
  std::wstring FromClause() override;
  void Where() override;
  // The event, then the operator's name into m_user.
  void GetRow() override;

  EventSelectParams m_p;
  VEXOCloud::EventSelect m_cloud;
  Journal::LiftB m_lift;
  Journal::UserB m_user;
};

struct SrvKeyParams {
  std::int32_t number = 0;
  std::int32_t team = 0;
  static std::vector<const wchar_t*> Columns() { return {}; }  // every column
  void ToDb() {}
  void Where(TableB& t, bool cloud) const;
  void OrderBy(TableB&) const {}
};

namespace VEXOCloud {
using FindSrvKeyByNum = Selection<SrvKeyParams, SrvKeyB>;
}

class FindSrvKeyByNum : public Selection<SrvKeyParams, Journal::SrvKeyB, VEXOCloud::SrvKeyB> {
 public:
  FindSrvKeyByNum(SDBConnect* connection, std::int32_t team);
  // The key of that number into the row record; false, the record left as it was, when there is
  // none or the selection failed.
  bool Find(std::int32_t number);
};
