/*
 * Fills the journal and cloud databases with fixed rows and wraps the report selections in
 * closures that return their results as text. Make loads the generated schema and the rows through
 * the test server, which must be running. JournalSelectionCases builds its list partly through
 * Max, Period and Print. A case creates its selection object only when it is run, on the
 * connections and with the date shift given then, so one list can be run over different
 * connections and compared line by line.
 */
#include "reports/data/testsupport/SelectionFixture.h"

#include <algorithm>

#include "platform/text/Text.h"
#include "reports/data/EventSelect.h"
#include "reports/data/EventSelections.h"
#include "reports/data/IdleSelections.h"
#include "reports/data/SavedVoice.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/SchemaSql.h"

namespace reports_test {

namespace {

// Sost of no state, state 2, 5, 10 and 7.
#define S_NONE "'\\x000000000000'"
// The doubled backslash reaches PostgreSQL as one, the prefix of a hex bytea literal. The macros
// are plain string literals, so they join the neighbouring rows at compile time.
#define S_2 "'\\x040000000000'"
#define S_5 "'\\x200000000000'"
#define S_10 "'\\x001000000000'"
#define S_7 "'\\x000200000000'"

// Flags: 1 an operator's record, 2 the key state carried, 4 the key inserted, 16 a state record.
// Num: 128 the key inserted, 130 state 2, 133 state 5, 145 state 7, 148 state 10.
const char* kJournalRows =
    "insert into UserDisp (CodUser, Name) values (0, 'lift'), (1, 'oper'), (2, 'other');"
    "insert into Events values "
    // lifts 1-3: key insertions at the edges of the 30 days before S
    "(101, 1, 0, '2026-02-07 23:59:59', " S_NONE
    ", 0, 77, 22, 128, 0, 'key'),"
    "(102, 1, 0, '2026-03-10 00:00:00', " S_NONE
    ", 0, 77, 22, 128, 0, 'key'),"
    "(201, 2, 0, '2026-02-08 00:00:01', " S_NONE
    ", 0, 77, 22, 128, 0, 'key'),"
    "(301, 3, 0, '2026-03-09 23:59:59', " S_NONE
    ", 0, 77, 22, 128, 0, 'key'),"
    // lift 4: the event reports' period
    "(401, 4, 0, '2026-01-29 00:00:00', " S_5
    ", 0, 0, 16, 133, 0, 'stop'),"
    "(402, 4, 0, '2026-03-08 00:00:00', " S_NONE
    ", 0, 77, 22, 128, 0, 'key'),"
    "(403, 4, 0, '2026-03-10 00:00:00', " S_5
    ", 0, 0, 16, 133, 0, 'at start'),"
    "(408, 4, 0, '2026-03-05 00:00:00', " S_7
    ", 0, 0, 16, 145, 0, 'chain broken'),"
    "(404, 4, 1, '2026-03-15 00:00:00', " S_NONE
    ", 0, 0, 17, 128, 0, 'operator'),"
    "(405, 4, 0, '2026-03-15 00:00:00', " S_NONE
    ", 0, 77, 22, 128, 0, 'key in'),"
    "(406, 4, 0, '2026-03-20 00:00:00', " S_5
    ", 0, 0, 16, 133, 0, 'at end'),"
    "(407, 4, 0, '2026-03-20 00:00:01', " S_5
    ", 0, 0, 16, 133, 0, 'after'),"
    // lift 5: the electrician's key insertions and faults
    "(501, 5, 0, '2026-03-11 00:00:00', " S_NONE
    ", 0, 77, 22, 128, 0, 'key'),"
    "(502, 5, 0, '2026-03-12 00:00:00', " S_2
    ", 0, 77, 22, 130, 0, 'fault 2'),"
    "(503, 5, 0, '2026-03-13 00:00:00', " S_2
    ", 0, 77, 22, 130, 0, 'fault 2 again'),"
    "(504, 5, 0, '2026-03-14 00:00:00', " S_10
    ", 0, 77, 22, 148, 0, 'call'),"
    "(505, 5, 0, '2026-03-16 00:00:00', " S_NONE
    ", 0, 77, 22, 128, 0, 'key again'),"
    "(506, 5, 0, '2026-03-17 00:00:00', " S_2
    ", 0, 0, 16, 130, 0, 'fault without key'),"
    // lift 6: a state that comes again within the minute
    "(601, 6, 0, '2026-03-12 10:00:00', " S_5
    ", 0, 0, 16, 133, 0, 'stop'),"
    "(602, 6, 0, '2026-03-12 10:01:00', " S_5
    ", 0, 0, 16, 133, 0, 'stop again'),"
    "(603, 6, 0, '2026-03-12 10:00:30', " S_10
    ", 0, 0, 16, 148, 0, 'call between'),"
    // lift 7: the idle report's start, behind its exclusions
    "(701, 7, 0, '2026-03-07 00:00:00', " S_5
    ", 0, 0, 16, 133, 0, 'stop'),"
    "(702, 7, 0, '2026-03-08 00:00:00', " S_NONE
    ", 0, 77, 20, 128, 0, 'key'),"
    "(703, 7, 0, '2026-03-09 00:00:00', " S_10
    ", 0, 0, 16, 148, 0, 'call'),"
    // lift 8: the journal print
    "(801, 8, 1, '2026-03-11 00:00:00', " S_NONE
    ", 0, 0, 1, 0, 0, 'a''b'),"
    "(802, 8, 0, '2026-03-11 00:00:01', " S_NONE
    ", 0, 0, 0, 0, 0, '50%'),"
    "(803, 8, 0, '2026-03-11 00:00:02', " S_NONE
    ", 0, 0, 0, 0, 0, 'x_y'),"
    "(804, 8, 0, '2026-03-11 00:00:03', " S_NONE
    ", 0, 0, 0, 0, 0, '50 per'),"
    "(805, 8, 0, '2026-03-11 00:00:04', " S_NONE
    ", 0, 0, 0, 0, 0, 'xzy'),"
    "(806, 8, 2, '2026-03-11 00:00:05', " S_NONE
    ", 0, 0, 1, 0, 0, '[x]'),"
    "(807, 8, 99, '2026-03-11 00:00:06', " S_NONE
    ", 0, 0, 0, 0, 0, 'no such user'),"
    "(808, 8, 0, '2026-03-11 00:00:07', " S_5
    ", 0, 31, 16, 133, 0, 'ab');"
    "insert into Lift (CodLift, CodHouse, Access, OwnerLift, Name) values "
    "(8, 0, 1, 'ООО ''Лифт''', 'L8'), (4, 0, 2, 'x', 'L4'), (5, 3, 1, 'x', 'L5');"
    "insert into SrvKey values (1, 0, 0, 77, 'Иванов', ''), (2, 0, 0, 78, 'Петров', '');"
    "insert into StatDriv values (1, 9, '2026-02-07 23:59:59', 10, 11, 12, 13),"
    "(2, 9, '2026-03-10 00:00:00', 20, 21, 22, 23), (3, 9, '2026-03-15 00:00:00', 30, 31, 32, 33),"
    "(4, 9, '2026-03-20 00:00:00', 40, 41, 42, 43), (5, 9, '2026-03-20 00:00:01', 50, 51, 52, 53),"
    "(6, 10, '2026-02-08 00:00:01', 60, 61, 62, 63);"
    // lift 9's talks: 83 frames (9.96 s), 82, one of a user that does not exist, one of 0 frames, one after E
    "insert into HdrVoice values (1, 9, 1, '2026-03-12 00:00:00', 83), (2, 9, 1, '2026-03-12 01:00:00', 82),"
    "(3, 9, 99, '2026-03-12 02:00:00', 90), (4, 9, 2, '2026-03-12 03:00:00', 0), (5, 9, 1, '2026-03-21 "
    "00:00:00', 100);"
    // stored last frame first, each frame's first byte its number
    "insert into FrameVoice select 1, n, decode(lpad(to_hex(n), 2, '0') || repeat('00', 95), 'hex') "
    "from generate_series(83, 1, -1) n;";

// The rows form one chain to the team: lift 5 is in house 10, the house in street 20, the street
// in punct 30, and that punct belongs to team 7. Lifts 5 and 6 share the chain and differ in
// Flags, where lift 5 has bit 30 (1073741824) set and lift 6 has 0. Key number 77 stands in two
// SrvKey rows, so the number alone does not pick one.
const char* kCloudRows =
    "insert into UserTeam (CodUser, CodTeam, Name) values (0, 7, 'lift'), (1, 7, 'oper');"
    "insert into Events (CodEvent, CodLift, CodUser, DataEvent, Sost, Tbl, KeySrv, Flags, Num, Icon, Name, "
    "Mode, Floor) "
    "values (501, 5, 0, '2026-03-11 00:00:00', " S_NONE
    ", 0, 88, 22, 128, 0, 'cloud key', 0, 0),"
    "(502, 5, 0, '2026-03-12 00:00:00', " S_2
    ", 0, 88, 22, 130, 0, 'cloud fault', 0, 0),"
    "(601, 6, 0, '2026-03-12 00:00:00', " S_NONE
    ", 0, 0, 0, 0, 0, 'not working', 0, 0);"
    "insert into Lift (CodLift, CodHouse, Flags, Access, Name) values (5, 10, 1073741824, 1, 'L5'), (6, 10, "
    "0, 1, 'L6');"
    "insert into House (CodHouse, CodStreet, Name) values (10, 20, 'h');"
    "insert into Street (CodStreet, CodPunct, Name) values (20, 30, 's');"
    "insert into Punct (CodPunct, CodTeam, Name) values (30, 7, 'p');"
    "insert into SrvKey values (1, 7, 0, 0, 77, 'Сидоров', ''), (2, 8, 0, 0, 77, 'чужой', '');";

// Works in two steps because create database cannot run inside a transaction and the tables belong
// in the new database. The second step takes the role vexo first, so that vexo owns the tables it
// creates. If the database already exists the first step fails and nothing is loaded. The name
// goes into the SQL unquoted, so it must be a plain identifier.
bool Make(const std::string& database, const std::string& schema, const char* rows) {
  return TheServer().Psql("create database " + database + " owner vexo;") &&
         TheServer().Psql("set role vexo;" + schema + rows, database);
}

// An OleDate's value counts days, so a shift of 0.5 moves the bound by 12 hours.
vexo::OleDate Shifted(const vexo::OleDate& d, double days) { return vexo::OleDate(d.Value() + days); }

// An invalid date is written as "null", so a lift without a date still gives its line.
std::string DateText(const vexo::OleDate& d) { return d.IsValid() ? vexo::ToUtf8(DateLiteral(d)) : "null"; }

// Fetch until the end, each row as text.
std::vector<std::string> Rows(SDBOper& q, bool selected) {
  // A failed select gives one marker row, which keeps it apart from a select that found nothing.
  if (!selected) return {"select failed"};
  std::vector<std::string> out;
  while (q.Fetch()) out.push_back(RowText(q));
  return out;
}

// Makes a case that asks SelectMax for the date of several lifts and gives one line a lift, such
// as "4: " and the date. The parameters are new for each lift, while the query object is used
// again. `set` runs after the start and the lift are filled in, so it could replace them too. It
// is captured by value because the case outlives this call.
template <class Q>
SelectionCase Max(const char* name, std::function<void(typename Q::Params&)> set = {}) {
  return {name, [set](SDBConnect& first, SDBConnect&, double shift) {
            Q q(&first);
            std::vector<std::string> out;
            // Lifts 1 to 4 and 7 have events, while 9 and 10 have drive counters and no events, so
            // the one list serves both kinds of selection. The rows of lifts 1 and 2 lie one
            // second either side of 8 February, 30 days before S.
            for (int lift : {1, 2, 3, 4, 7, 9, 10}) {
              typename Q::Params p;
              p.start = Shifted(PeriodStart(), shift);
              p.lift = lift;
              if (set) set(p);
              out.push_back(std::to_string(lift) + ": " + DateText(q.SelectMax(p)));
            }
            return out;
          }};
}

// Makes a case for a selection that takes only the period and a lift. The rows stay in the order
// fetched, so a change of order shows as a difference.
template <class Q>
SelectionCase Period(const char* name, std::int32_t lift) {
  return {name, [lift](SDBConnect& first, SDBConnect&, double shift) {
            Q q(&first);
            return Rows(q, q.Select(Shifted(PeriodStart(), shift), Shifted(PeriodEnd(), shift), lift));
          }};
}

// The period is written over whatever `p` holds, so a caller sets only the filters. The bounds
// must be in place before EventSelect is built, since it takes its parameters in the constructor.
SelectionCase Print(const char* name, EventSelectParams p) {
  return {name, [p](SDBConnect& first, SDBConnect&, double shift) {
            EventSelectParams shifted = p;
            shifted.from = Shifted(PeriodStart(), shift);
            shifted.to = Shifted(PeriodEnd(), shift);
            EventSelect q(&first, shifted);
            auto rows = Rows(q, q.Select());
            std::sort(rows.begin(), rows.end());  // the print asks for no order
            return rows;
          }};
}

}  // namespace

// The schema is generated from the table classes at each call. Rows inserted without a column list
// depend on the column order there, so moving a column means changing those rows as well.
bool MakeJournalFixture(const std::string& database) {
  return Make(database, JournalSchemaSql(), kJournalRows);
}
bool MakeCloudFixture(const std::string& database) { return Make(database, CloudSchemaSql(), kCloudRows); }

std::string RowText(SDBOper& q) {
  std::string out;
  // The null that Column gives past the last column ends the loop.
  for (int i = 0; SDBColumn* c = q.Column(i); ++i) out += (i ? "|" : "") + vexo::ToUtf8(c->Literal());
  return out;
}

std::vector<SelectionCase> JournalSelectionCases() {
  std::vector<SelectionCase> cases = {
      Max<CPril1Frs>("CPril1Frs with the option", [](auto& p) { p.option = 1; }),
      Max<CPril1Frs>("CPril1Frs without the option"),
      Max<CPril2Frs>("CPril2Frs"),
      Max<CPril3Frs>("CPril3Frs"),
      Max<CPril4Frs>("CPril4Frs", [](auto& p) { p.state = 128; }),
      Max<CPril5Frs>("CPril5Frs"),
      Max<CPril6Frs>("CPril6Frs", [](auto& p) { p.key = 77; }),
      Max<CIdleFrs>("CIdleFrs with exclusions and a state",
                    [](auto& p) {
                      // Lift 7 has a stop on 7 March, a key insertion on the 8th and a call on the
                      // 9th. The two exclusions concern the newer events, and state 5 is that of
                      // the stop.
                      p.excludeKey = p.excludeCall = true;
                      p.states[5] = true;
                    }),
      Max<StatDrivFrs>("StatDrivFrs"),
      Period<CPril2Msg>("CPril2Msg", 4),
      Period<CPril3Msg>("CPril3Msg", 4),
      Period<CPril5Msg>("CPril5Msg", 4),
      Period<CPril6Msg>("CPril6Msg", 5),
      Period<CIdleMsg>("CIdleMsg", 4),
      {"CPril1Msg",
       [](SDBConnect& first, SDBConnect&, double shift) {
         CPril1Msg q(&first);
         auto rows = Rows(q, q.Select(Shifted(PeriodStart(), shift), Shifted(PeriodEnd(), shift), 4, 1));
         // The same object selects a second time with the option 0. The prefix keeps the two
         // results apart in the one list, and a failure here reads "without the option select
         // failed".
         for (auto& r : Rows(q, q.Select(Shifted(PeriodStart(), shift), Shifted(PeriodEnd(), shift), 4, 0)))
           rows.push_back("without the option " + r);
         return rows;
       }},
      {"CPril4Msg",
       [](SDBConnect& first, SDBConnect&, double shift) {
         CPril4Msg q(&first);
         // 133 is the Num of state 5. Lift 4 has such events exactly at S (403) and at E (406),
         // and one a second after E (407), so the rows show how both bounds are treated.
         return Rows(q, q.Select(Shifted(PeriodStart(), shift), Shifted(PeriodEnd(), shift), 4, 133));
       }},
      {"CPril6Err",
       [](SDBConnect&, SDBConnect& second, double shift) {
         CPril6Err q(&second);
         // The selection yields a number and no rows, so the case gives that number as its single
         // line.
         return std::vector<std::string>{
             std::to_string(q.SelectValue(Shifted(PeriodStart(), shift), Shifted(PeriodEnd(), shift), 5))};
       }},
      {"CIdlePulse",
       [](SDBConnect&, SDBConnect& second, double shift) {
         CIdlePulse q(&second);
         std::vector<std::string> out;
         for (std::uint64_t key : {601u, 602u}) {
           // Both calls pass 10:01:00, the time of event 602. Event 601 is the same stop one
           // minute earlier, with the call 603 between them. CodEvent is read only after a find.
           const bool found = q.SelectFirst(key, Shifted(At(3, 12, 10, 1), shift), 6, 5);
           out.push_back(std::to_string(key) + (found ? ": " + std::to_string(q.CodEvent) : ": none"));
         }
         return out;
       }},
      {"StatDrivSelect",
       [](SDBConnect& first, SDBConnect&, double shift) {
         StatDrivSelect q(&first);
         // Of lift 9's five counter rows, 2 and 4 stand exactly on S and E, 3 lies between, and 1
         // and 5 lie outside.
         return Rows(q, q.Select(9, Shifted(PeriodStart(), shift), Shifted(PeriodEnd(), shift)));
       }},
      Print("EventSelect of a lift",
            [] {
              EventSelectParams p;
              p.lift = 8;
              return p;
            }()),
      Print("EventSelect of a quote",
            [] {
              EventSelectParams p;
              p.lift = 8;
              // Event 801, stored as a'b, is the only one of lift 8 with a quote in its name. The
              // quote also has to get through the SQL text unharmed.
              p.text = L"'";
              return p;
            }()),
      Print("EventSelect of every lift with an owner",
            [] {
              EventSelectParams p;
              p.access = 1;
              // Only lift 8 has this owner, whose name contains quotes itself. Of its events, 801
              // and 806 carry flag 1.
              p.owner = L"ООО 'Лифт'";
              p.flagSet = 1;
              return p;
            }()),
      {"FindSrvKeyByNum",
       [](SDBConnect& first, SDBConnect&, double) {
         FindSrvKeyByNum q(&first, 7);
         std::vector<std::string> out;
         // Number 77 is in the journal's SrvKey and 79 is not, so one object goes through a find
         // and a miss.
         for (int number : {77, 79}) out.push_back(q.Find(number) ? vexo::ToUtf8(q.Owner) : "none");
         return out;
       }},
      {"CSavedVoiceHdr and CSavedVoiceFrame",
       [](SDBConnect& first, SDBConnect& second, double shift) {
         // The frames are read while the talks are still being fetched, so the two selections use
         // separate connections.
         CSavedVoiceHdr talks(&first);
         CSavedVoiceFrame frames(&second);
         std::vector<std::string> out;
         if (!talks.Select(Shifted(PeriodStart(), shift), Shifted(PeriodEnd(), shift), 9, 10)) return out;
         while (talks.Fetch()) {
           out.push_back(RowText(talks));
           std::string numbers;
           // Talk 1's frames were stored from 83 down to 1 and each begins with its own number, so
           // the text shows the order in which they are read: "1,2,3," and so on when ascending.
           // The other talks have no frames, and their line is empty.
           if (frames.Select(talks.CodHdrVoice))
             while (frames.Fetch()) numbers += std::to_string(frames.Frame[0]) + ",";
           out.push_back(numbers);
         }
         return out;
       }},
  };
  return cases;
}

}  // namespace reports_test
