/*
 * Builds the journal print's event statement for two schemas and looks up service keys by number.
 * Each EventSelect supplies its own FROM list and its own rule for admitting a lift, while
 * PrintWhere and Filters write the conditions both have in common. The FROM list and the
 * conditions depend on the same two questions, whether a lift is given and whether a lift text is
 * asked for, so they have to be changed together. Both objects keep their own copy of the
 * parameters, already converted to database time.
 */
#include "reports/data/EventSelect.h"

#include "platform/text/Format.h"
#include "reports/data/SDBApp.h"

using query_detail::Bits;
using query_detail::Col;

namespace {

constexpr std::uint32_t kLiftInCloud = 1073741824;  // the cloud lift's Flags bit of a working lift

// The search text as a LIKE pattern that matches only itself, with "!" as the escape: "%" and "_"
// are the patterns' wildcards, and "[" opens a class on SQL Server.
std::wstring Contains(const std::wstring& text) {
  std::wstring out = L"%";
  for (wchar_t c : text) {
    // The escape sign is escaped too, or a typed "!" would act on the character after it. The text
    // 50% becomes %50!%%.
    if (c == L'!' || c == L'%' || c == L'_' || c == L'[') out += L'!';
    out += c;
  }
  return out + L"%";
}

// The conditions both schemas share, after the lift's.
void Filters(TableB& t, TableB& lift, TableB& user, const EventSelectParams& p) {
  // An inner join: an event whose CodUser has no row in the user table drops out of the print.
  t.Add(L" and ").Add(Col(t, L"CodUser")).Add(L"=").Add(Col(user, L"CodUser"));
  // Both ends are included, and both are in database time already, through Kept.
  t.Add(L" and ")
      .Add(Col(t, L"DataEvent"))
      .Add(L" between ")
      .Add(DateLiteral(p.from))
      .Add(L" and ")
      .Add(DateLiteral(p.to));
  // An empty list must add nothing, since "in()" is not valid SQL.
  if (!p.states.empty()) {
    t.Add(L" and ").Add(Col(t, L"Num")).Add(L" in(");
    for (std::size_t i = 0; i < p.states.size(); ++i) t.Add(vexo::Format(i ? L",%d" : L"%d", p.states[i]));
    t.Add(L")");
  }
  if (!p.text.empty())
    t.Add(L" and ").Add(Col(t, L"Name")).Add(L" like ").AddParam(Contains(p.text)).Add(L" escape '!'");
  const std::wstring& flags = Col(t, L"Flags");
  // Bit 1 and the operator are decided together. When the bit must be set, the event must also be
  // the operator's; when it must be clear, the operator plays no part.
  if (p.oper && (p.flagSet & 1)) {
    if (p.flagValues & 1) {
      t.Add(L" and (")
          .Add(flags)
          .Add(L"&(")
          .AddInt(1)
          .Add(L"))<>0 and ")
          .Add(Col(t, L"CodUser"))
          .Add(L"=")
          .AddLong(p.oper);
    } else {
      t.Add(L" and (").Add(flags).Add(L"&(").AddInt(1).Add(L"))=0");
    }
  } else if (p.oper) {
    // With an operator but no choice on bit 1, the operator narrows only the events that have the
    // bit: those without it pass, those with it must carry his code.
    t.Add(L" and ").Add(L"( ((").Add(flags).Add(L"&(").AddInt(1).Add(L"))=0)").Add(L" or ");
    Bits(t, 1, L"))<>0 and ").Add(Col(t, L"CodUser")).Add(L"=").AddLong(p.oper).Add(L") )");
  } else if (p.flagSet & 1) {
    t.Add(L" and(").Add(flags).Add(L"&(").AddInt(1).Add(L")").Add(p.flagValues & 1 ? L"<>" : L"=").Add(L"0)");
  }
  if (p.flagSet & 2) {
    t.Add(L" and(").Add(flags).Add(L"&(").AddInt(2).Add(L")").Add(p.flagValues & 2 ? L"<>" : L"=").Add(L"0)");
    // Bit 4 is tested only along with bit 2 and can only be required set. So flagSet 6 with
    // flagValues 2 asks for both bits, while flagSet 4 alone adds no condition.
    if (p.flagSet & 4) t.Add(L" and(").Add(flags).Add(L"&(").AddInt(4).Add(L")").Add(L"<>0)");
  }
  if (p.key) t.Add(L" and ").Add(Col(t, L"KeySrv")).Add(L"=").AddLong(p.key);
  const std::pair<const wchar_t*, const std::wstring*> texts[] = {
      {L"OwnerLift", &p.owner}, {L"Mehan", &p.mechanic}, {L"ServBrig", &p.brigade}};
  // Whole values are compared here, not parts. A condition appears only when LiftTexts() is true
  // or the lift is 0, and in both cases the FROM list holds the lift table.
  for (const auto& [column, value] : texts)
    if (!value->empty()) t.Add(L" and ").Add(Col(lift, column)).Add(L"=").AddParam(*value);
}

// The lift given: its code, and the lift table joined when a lift text is asked for; lift 0: the
// lift table joined and the schema's own admission of a lift (`admitted`), then the filters.
template <class Admitted>
void PrintWhere(TableB& t, TableB& lift, TableB& user, const EventSelectParams& p, Admitted admitted) {
  if (p.lift) {
    t.AddCondition().Add(Col(t, L"CodLift")).Add(L"=").AddLong(p.lift);
    // Without this join condition each event would be repeated for every row of the lift table.
    if (p.LiftTexts()) t.Add(L" and ").Add(Col(t, L"CodLift")).Add(L"=").Add(Col(lift, L"CodLift"));
  } else {
    // The trailing " and " is for `admitted`, which must add at least one condition and must not
    // end in " and ", because Filters opens with its own.
    t.AddCondition().Add(Col(t, L"CodLift")).Add(L"=").Add(Col(lift, L"CodLift")).Add(L" and ");
    admitted();
  }
  Filters(t, lift, user, p);
}

// Call this once on the caller's parameters: a second pass would shift the period again.
EventSelectParams Kept(EventSelectParams p) {
  p.from = ToDbTime(p.from);
  p.to = ToDbTime(p.to);
  if (p.states.size() > EventSelectParams::kMaxStates) p.states.resize(EventSelectParams::kMaxStates);
  return p;
}

std::wstring Joined(std::initializer_list<TableB*> tables) {
  std::wstring out;
  // The query itself is among the tables, so a virtual call here would re-enter its FromClause
  // without end.
  for (TableB* t : tables)
    out += (out.empty() ? L"" : L",") + t->TableB::FromClause();  // the table's own text, never the query's
  return out;
}

}  // namespace

namespace VEXOCloud {

EventSelect::EventSelect(SDBConnect* connection, ::EventSelect& journal, const EventSelectParams& params)
    : CloudTwin(journal, connection),
      m_p(Kept(params)),
      m_lift(connection, L"l"),
      m_house(connection, L"h"),
      m_street(connection, L"s"),
      m_punct(connection, L"p"),
      m_user(connection, L"u") {}

std::wstring EventSelect::FromClause() {
  TableB& t = *this;
  // Lift 0 needs house, street and punct as well, since the team is reached only through them.
  if (!m_p.lift) return Joined({&t, &m_lift, &m_house, &m_street, &m_punct, &m_user});
  if (m_p.LiftTexts()) return Joined({&t, &m_user, &m_lift});
  return Joined({&t, &m_user});
}

void EventSelect::Where() {
  // The joins climb from lift to house, street and punct, whose CodTeam must be the given team. An
  // access mask of 0 admits no lift.
  PrintWhere(*this, m_lift, m_user, m_p, [this] {
    Add(L"(").Add(Col(m_lift, L"Flags")).Add(L"&(").Add(std::to_wstring(kLiftInCloud)).Add(L"))!=0");
    Add(L" and ").Add(Col(m_house, L"CodHouse")).Add(L"=").Add(Col(m_lift, L"CodHouse"));
    Add(L" and ").Add(Col(m_street, L"CodStreet")).Add(L"=").Add(Col(m_house, L"CodStreet"));
    Add(L" and ").Add(Col(m_punct, L"CodPunct")).Add(L"=").Add(Col(m_street, L"CodPunct"));
    Add(L" and ").Add(Col(m_punct, L"CodTeam")).Add(L"=").AddLong(m_p.team);
    Add(L" and ").Add(L"(").Add(Col(m_lift, L"Access")).Add(L"&(").AddUInt32(m_p.access).Add(L"))!=0");
  });
}

}  // namespace VEXOCloud

// The cloud twin gets the raw `params`, not m_p, because it runs Kept itself and the dates would
// be shifted twice.
EventSelect::EventSelect(SDBConnect* connection, const EventSelectParams& params)
    : JournalQuery(m_cloud, connection),
      m_p(Kept(params)),
      m_cloud(connection, *this, params),
      m_lift(connection, L"l"),
      m_user(connection, L"u") {
  // The operator's name is selected from the user table for GetRow to read into m_user; the
  // event's own Name is a different column.
  m_selected.push_back(m_user.Find(L"Name"));
  SelectColumns(*this, {L"CodEvent", L"CodLift", L"CodUser", L"DataEvent", L"Sost", L"Tbl", L"KeySrv",
                        L"Flags", L"Num", L"Icon", L"Name"});
}

std::wstring EventSelect::FromClause() {
  TableB& t = *this;
  if (m_p.lift && !m_p.LiftTexts()) return Joined({&t, &m_user});
  return Joined({&t, &m_lift, &m_user});
}

void EventSelect::Where() {
  // Here a lift is admitted by its access bits and a CodHouse of 0, so no further table has to be
  // joined.
  PrintWhere(*this, m_lift, m_user, m_p, [this] {
    Add(L"(").Add(Col(m_lift, L"Access")).Add(L"&(").AddUInt32(m_p.access).Add(L"))!=0 and ");
    Add(Col(m_lift, L"CodHouse")).Add(L"=0");
  });
}

void EventSelect::GetRow() {
  Journal::EventB::GetRow();
  m_user.GetRow();
}

void SrvKeyParams::Where(TableB& t, bool cloud) const {
  t.AddCondition().Add(Col(t, L"Number")).Add(L"=").AddLong(number);
  // The team is a condition in the cloud only, where it keeps apart equal key numbers of different
  // teams.
  if (cloud) t.Add(L" and ").Add(Col(t, L"CodTeam")).Add(L"=").AddLong(team);
}

FindSrvKeyByNum::FindSrvKeyByNum(SDBConnect* connection, std::int32_t team) : Selection(connection) {
  m_p.team = team;
  m_cloud.m_p.team = team;
}

// A whole new parameter set is passed, so the team must be repeated or it would fall back to 0.
bool FindSrvKeyByNum::Find(std::int32_t number) { return SelectOne({number, m_p.team}); }
