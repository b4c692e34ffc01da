/*
 * Checks the table classes of the journal and the cloud against a live PostgreSQL server. The
 * fixture inserts its rows once for the suite, into vexodisp and vexocloud, and each test then
 * opens its own connections to both. The tests select through the classes and compare the decoded
 * members with those rows, so an inserted value and its expectation must change together. Index
 * creation runs in a database of its own, where keys can be dropped without touching the shared
 * tables.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "reports/data/CloudTables.h"
#include "reports/data/JournalTables.h"
#include "reports/data/ReDirectDB.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/SchemaSql.h"

using reports_test::RecordingApp;
using reports_test::TheServer;

namespace {

// Keeps only the low part of each wide character, so a text outside ASCII can be compared only
// with another text narrowed here, as the Name check does with дверь.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Schemas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TheServer().Started());
    // Sost: 6 bytes with fault 0 and extra 0x0010; 10 bytes with fault 47 (byte 7 0x20) and extra
    // 0x0010 in bytes 8-9; NULL.
    ASSERT_TRUE(TheServer().Psql(
        "insert into Events values (1, 7, 3, '2026-01-02 03:04:05', '\\x010000000010', 1, 2, 1, 133, 4, 'дверь   '),"
        "(2, 7, 0, '1900-01-01 00:00:00', '\\x00000000000000200010', 0, 0, 16, 5, 0, 'b'),"
        "(3, 8, 0, '2026-01-03 00:00:00', null, 0, 0, 0, 0, 0, 'c');"
        "insert into Street values (1, 1, 'ул', 'Ул', 0, 0), (2, 1, 'пр', 'Пр', 255, 0);"
        "insert into Punct values (1, 0, 'P', 'p', 8, 64 + 32 * 65536, 0, 2);"
        "insert into UserDisp (CodUser, CodUserSrc, Name, PassWd, AccessModif, AccessClear, IDTelegram, BegNotify) "
        "values (3, 0, 'oper', 'secret', 11, 33, 9000000000, '2000-01-01 08:00:00');",
        "vexodisp"));
    ASSERT_TRUE(TheServer().Psql(
        "insert into Lift (CodLift, Ident, KeyLU, SIPPasswd, Name) values (1, 100, '\\x01020304', 'sip', 'a'),"
        "(2, 16711679, null, null, 'b'), (3, 16711678, null, null, 'c'), (4, -1, null, null, 'd');"
        "insert into Events (CodEvent, CodLift, Num, Flags, Mode, Floor, Sost) values "
        "(1, 1, 0, 0, 3, -2, '\\x000000000000');"
        "insert into Team (CodTeam, Name, PassWD, CodConfirm) values (1, 'T', 'pw', 'cc');",
        "vexocloud"));
  }

  void SetUp() override {
    ASSERT_TRUE(m_journal.SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(),
                                           L"Tavrin", L"pc", L"vexodisp", L"PostgreSQL Unicode"));
    ASSERT_TRUE(m_cloud.SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(), L"Tavrin",
                                         L"pc", L"vexocloud", L"PostgreSQL Unicode"));
  }

  RecordingApp m_app{true};
  SDBConnect m_journal{0};
  SDBConnect m_cloud{1};
};

// Passes a, p and b to the filter when the condition is built, so a test sets them between
// construction and Select. The fixed order by CodEvent lets the tests expect rows 1, 2 and 3 in
// turn.
struct Events : Journal::EventB {
  explicit Events(SDBConnect* c) : Journal::EventB(c) {}
  void Where() override { AddSostFilter(a, p, b); }
  void OrderBy() override { Add(L" order by t.CodEvent"); }
  std::uint32_t a = 0, p = 0, b = 0;
};

}  // namespace

// Compares whole texts, so even a change of spacing in a schema file or in the code that produces
// the SQL fails until both agree.
TEST_F(Schemas, TheSchemaFilesAreTheTablesOwn) {
  EXPECT_EQ(FileText(std::string(VEXO_SOURCE_DIR) + "/reports/data/schema/vexodisp.sql"), reports_test::JournalSchemaSql());
  EXPECT_EQ(FileText(std::string(VEXO_SOURCE_DIR) + "/reports/data/schema/vexocloud.sql"), reports_test::CloudSchemaSql());
}

TEST_F(Schemas, JournalEventsReadWithTheirStateDecoded) {
  Events q(&m_journal);
  ASSERT_TRUE(q.Select());
  ASSERT_TRUE(q.Fetch());
  EXPECT_EQ(q.CodEvent, 1);
  // The stored Num is 133, which is 128 + 5: bit 7 turns into 16 in Flags, added to the stored 1,
  // and the remaining 5 is the state index.
  EXPECT_EQ(q.Flags, 1 | 16) << "bit 7 of Num";
  EXPECT_EQ(q.StateIndex, 5u);
  EXPECT_EQ(q.StateB, 1u);
  // The last two bytes are the extra part and the rest are flags, so 6 bytes give a count of 4 and
  // the 10 bytes of the next row give 8.
  EXPECT_EQ(q.Sost.m_count, 4u);
  EXPECT_EQ(q.Sost.m_flags[0], 1);
  EXPECT_EQ(q.Sost.m_extra[1], 0x10);
  EXPECT_EQ(Narrow(q.Name), Narrow(L"дверь"));
  EXPECT_EQ(*q.DataEvent.ToParts(), (vexo::DateTimeParts{2026, 1, 2, 3, 4, 5}));
  ASSERT_TRUE(q.Fetch());
  EXPECT_TRUE(q.DataEvent.IsNull()) << "1900-01-01 is no date";
  EXPECT_EQ(q.Sost.m_count, 8u);
  EXPECT_EQ(q.StateIndex, 5u) << "a Num without bit 7 leaves the state index";
  ASSERT_TRUE(q.Fetch());
  EXPECT_EQ(q.Sost.m_count, 0u) << "NULL reads as an empty record";
  EXPECT_FALSE(q.Fetch());

  // Read back into the columns, the row changes nothing but the flags, which gain the 16 of Num.
  Events again(&m_journal);
  ASSERT_TRUE(again.Select());
  ASSERT_TRUE(again.Fetch());
  again.PutRow();
  for (int i = 0; i < again.ColumnCount(); ++i)
    EXPECT_EQ(again.Column(i)->m_flags & SDBColumn::kChanged, again.SchemaName(i) == L"Flags" ? SDBColumn::kChanged : 0u)
        << Narrow(again.SchemaName(i));
  EXPECT_EQ(again.Find(L"Flags")->GetLong(), 17);
  again.CancelSel();
}

// The masks list bytes from the highest down: a covers bytes 0-3 and p bytes 4-7 of the long form,
// so 0x01 in byte 0 is 0x01000000 and 0x20 in byte 7 is 0x00000020. The mask b covers the two
// extra bytes, which lie at 4-5 in the short form and at 8-9 in the long one, and 0x0010 must find
// both. With all three masks 0 no row is dropped, not even the one whose Sost is NULL.
TEST_F(Schemas, FaultBitConditionRunsOnTheServer) {
  struct Case {
    const char* name;
    std::uint32_t a, p, b;
    std::vector<std::int64_t> rows;
  } cases[] = {
      {"fault 0 in the first bytes", 0x01000000, 0, 0, {1}},
      {"fault 47 only in the long form", 0, 0x00000020, 0, {2}},
      {"extra bits of either form", 0, 0, 0x0010, {1, 2}},
      {"no bit set", 0x00010000, 0, 0, {}},
      {"nothing asked", 0, 0, 0, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Events q(&m_journal);
    q.a = c.a;
    q.p = c.p;
    q.b = c.b;
    ASSERT_TRUE(q.Select()) << Narrow(q.m_sql);
    std::vector<std::int64_t> got;
    while (q.Fetch()) got.push_back(q.CodEvent);
    EXPECT_EQ(got, c.rows);
  }
}

TEST_F(Schemas, RowsConvertTheirOwnColumns) {
  Journal::StreetB street;
  street.m_connection = &m_journal;
  ASSERT_TRUE(street.Select());
  ASSERT_TRUE(street.Fetch());
  // A stored 0 reads as 0xFFFFFF, while the 255 of the next row is kept.
  EXPECT_EQ(street.FonStreet, 0xFFFFFF);
  ASSERT_TRUE(street.Fetch());
  EXPECT_EQ(street.FonStreet, 255);
  street.CancelSel();

  Journal::PunctB punct;
  punct.m_connection = &m_journal;
  ASSERT_TRUE(punct.Select());
  ASSERT_TRUE(punct.Fetch());
  // One stored number holds both sizes: 64 + 32 * 65536 has 64 in its low 16 bits and 32 above
  // them.
  EXPECT_EQ(punct.SizeLiftGrp, (std::array<std::int32_t, 2>{64, 32}));
  punct.CancelSel();

  // Other suites of this program add their own users to the shared journal first or later.
  Journal::UserB user(&m_journal, L"u");
  ASSERT_TRUE(user.Select());
  // The assertion leaves the test when the rows run out, so a missing user 3 can't make this loop
  // endless.
  do ASSERT_TRUE(user.Fetch());
  while (user.CodUser != 3);
  EXPECT_EQ(Narrow(user.Name), "oper");
  EXPECT_EQ(user.PassWd, L"") << "the password is never fetched";
  EXPECT_EQ(user.Access[0], 11u);
  EXPECT_EQ(user.Access[22], 33u);
  EXPECT_EQ(user.IDTelegram, 9000000000);
  EXPECT_EQ(user.BegNotify.ToParts()->hour, 8);
  user.CancelSel();

  struct Lifts : VEXOCloud::LiftB {
    explicit Lifts(SDBConnect* c) : VEXOCloud::LiftB(c, L"l") {}
    void OrderBy() override { Add(L" order by l.CodLift"); }
  } lifts(&m_cloud);
  ASSERT_TRUE(lifts.Select());
  std::vector<std::int64_t> idents;
  while (lifts.Fetch()) {
    idents.push_back(lifts.Ident);
    EXPECT_EQ(lifts.KeyLU, (std::array<std::uint8_t, 16>{})) << "the unit's key is never fetched";
    EXPECT_EQ(lifts.SIPPasswd, L"");
  }
  // The stored idents are 100, 16711679, 16711678 and -1. The second and the fourth aren't taken
  // over, so Ident still holds the value of the row before; the order by CodLift makes that
  // repeatable.
  EXPECT_EQ(idents, (std::vector<std::int64_t>{100, 100, 16711678, 16711678}));

  VEXOCloud::EventB cloudEvent(&m_cloud);
  ASSERT_TRUE(cloudEvent.Select());
  ASSERT_TRUE(cloudEvent.Fetch());
  EXPECT_EQ(cloudEvent.Mode, 3);
  EXPECT_EQ(cloudEvent.Floor, -2);
  cloudEvent.PutRow();
  EXPECT_EQ(cloudEvent.Find(L"Floor")->m_flags & SDBColumn::kChanged, 0u);
  cloudEvent.CancelSel();
}

TEST_F(Schemas, TheTwinRunsOnADomainConnection) {
  // Runs the cloud query but hands out the journal record's columns and lets that record decode
  // the row, so the caller reads the journal object although the cloud answers.
  struct Twin : VEXOCloud::EventB {
    explicit Twin(SDBConnect* c, Journal::EventB& j) : VEXOCloud::EventB(c), journal(j) {}
    SDBColumn* Column(int i) override { return journal.Column(i); }
    void GetRow() override { journal.GetRow(); }
    Journal::EventB& journal;
  };
  struct Query : Journal::EventB, ReDirectDB {
    // Bases are built before members, so ReDirectDB gets a reference to twin before twin exists
    // and can't use it while being constructed.
    explicit Query(SDBConnect* c) : Journal::EventB(c), ReDirectDB(*this, twin), twin(c, *this) {}
    Twin twin;
  };
  ChosenUseDomain = true;
  Query q(&m_cloud);
  ASSERT_TRUE(q.ReDirectDB::Select());
  ASSERT_TRUE(q.ReDirectDB::Fetch());
  EXPECT_EQ(q.CodLift, 1) << "the cloud row, in the journal record";
  EXPECT_FALSE(q.ReDirectDB::Fetch());
  ChosenUseDomain = false;
}

TEST_F(Schemas, CloudIndicesStopAtTheFirstFailure) {
  ASSERT_TRUE(TheServer().Psql("create database vexoindex owner vexo;"));
  ASSERT_TRUE(TheServer().Psql("set role vexo;" + reports_test::CloudSchemaSql(), "vexoindex"));
  SDBConnect conn(0);
  ASSERT_TRUE(conn.SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(), L"Tavrin", L"pc",
                                    L"vexoindex", L"PostgreSQL Unicode"));
  // Without Team's key no foreign key can refer to it: the user table stops at its second step.
  ASSERT_TRUE(TheServer().Psql("alter table Team drop constraint team_pkey;", "vexoindex"));
  VEXOCloud::UserB users(&conn, L"u");
  EXPECT_FALSE(users.CreateIndex());
  // PostgreSQL folds unquoted names to lower case, hence the spelling here. The index of the first
  // step must exist and those of later steps must not; the exception makes Psql report a wrong
  // state as a failure.
  ASSERT_TRUE(TheServer().Psql(
      "do $$ begin if not exists (select 1 from pg_indexes where indexname = 'userteam_codteam') or "
      "exists (select 1 from pg_indexes where indexname = 'userteam_codusersrc' or indexname = 'name') "
      "then raise exception 'wrong indices'; end if; end $$;",
      "vexoindex"));
  // Undoes both effects of the failed attempt: Team gets its key back for the foreign keys to
  // refer to, and the index already created is dropped so that the full run can create it again.
  ASSERT_TRUE(TheServer().Psql("alter table Team add primary key (CodTeam); drop index UserTeam_CodTeam;", "vexoindex"));
  VEXOCloud::PunctB punct(&conn, nullptr);
  VEXOCloud::StreetB street(&conn, nullptr);
  VEXOCloud::HouseB house(&conn, nullptr);
  VEXOCloud::LiftB lift(&conn, nullptr);
  VEXOCloud::EventB event(&conn);
  VEXOCloud::SrvKeyB key(&conn);
  VEXOCloud::StatDrivB stat(&conn);
  VEXOCloud::HdrVoiceB header(&conn, nullptr);
  VEXOCloud::FrameVoiceB frame(&conn);
  for (SDBOper* t : std::initializer_list<SDBOper*>{&punct, &street, &house, &lift, &users, &event, &key, &stat,
                                                     &header, &frame})
    EXPECT_TRUE(t->CreateIndex()) << Narrow(t->m_tableName) << ": " << Narrow(t->m_sql);
  ASSERT_TRUE(TheServer().Psql(
      "do $$ begin if (select count(*) from pg_constraint where contype = 'f') <> 13 or "
      "not exists (select 1 from pg_indexes where indexname = 'name') then raise exception 'missing'; end if; end $$;",
      "vexoindex"));
}
