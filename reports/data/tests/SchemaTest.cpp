/*
 * Pins the text and row handling of the journal and cloud table classes: column order, qualified
 * names, filters, indexes and the copying between record fields and columns, plus the event-state
 * and time helpers they rest on. A RecordingApp opened early in a test picks the dialect, true for
 * PostgreSQL, and keeps the logged lines, so statements are judged as text with no server.
 * Database names, trace level, time shift and the redirect modes are process-wide, so a test that
 * changes them sets them before it builds or calls anything and puts them back for the tests that
 * follow.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/link/disp/DispMsg.h"
#include "console/model/JourRecord.h"
#include "reports/data/CloudTables.h"
#include "reports/data/DbState.h"
#include "reports/data/JournalTables.h"
#include "reports/data/ReDirectDB.h"
#include "reports/data/testsupport/RecordingApp.h"

using reports_test::RecordingApp;

namespace {

// Cuts each wide character to one char, which is faithful for ASCII statement text alone. The
// Cyrillic values further down are therefore compared as wide strings.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Searches by SchemaName and not by m_name, because a withheld column keeps its schema name while
// its m_name becomes NULL. An absent column gives -1.
int Position(TableB& t, const std::wstring& name) {
  for (int i = 0; i < t.ColumnCount(); ++i)
    if (t.SchemaName(i) == name) return i;
  return -1;
}

struct Names {
  // The initialiser list copies the old globals before the body overwrites them, so the destructor
  // can restore them even when a failed ASSERT leaves the test early.
  Names(std::wstring first, std::wstring second) : m_first(FirstDbName), m_second(SecondDbName) {
    FirstDbName = std::move(first);
    SecondDbName = std::move(second);
  }
  ~Names() {
    FirstDbName = m_first;
    SecondDbName = m_second;
  }
  std::wstring m_first, m_second;
};

}  // namespace

TEST(Schema, TablesHaveTheirColumnsInSelectOrderAndWithholdSecrets) {
  RecordingApp app(true);
  using Make = std::function<std::unique_ptr<TableB>()>;
  struct Case {
    const char* name;
    Make make;
    int count;
    std::wstring before, after;  // a column that comes before another
  } cases[] = {
      {"Disp", [] { return std::make_unique<Journal::DispB>(); }, 22, L"Flags", L"TimeAsk"},
      {"Punct", [] { return std::make_unique<Journal::PunctB>(); }, 8, L"Sort", L"Name"},
      {"Street", [] { return std::make_unique<Journal::StreetB>(); }, 6, L"CodStreet", L"CodPunct"},
      {"House", [] { return std::make_unique<Journal::HouseB>(); }, 7, L"Lat", L"Long"},
      {"Lift", [] { return std::make_unique<Journal::LiftB>(nullptr, nullptr); }, 49, L"AdrBus", L"IDPro"},
      {"Events", [] { return std::make_unique<Journal::EventB>(nullptr); }, 11, L"Icon", L"Name"},
      {"SrvKey", [] { return std::make_unique<Journal::SrvKeyB>(nullptr); }, 6, L"Prefix", L"Number"},
      {"UserDisp", [] { return std::make_unique<Journal::UserB>(nullptr, nullptr); }, 39, L"AccessModif", L"AccessRead"},
      {"StatDriv", [] { return std::make_unique<Journal::StatDrivB>(nullptr); }, 7, L"DataRec", L"NumOnMain"},
      {"HdrVoice", [] { return std::make_unique<Journal::HdrVoiceB>(nullptr, nullptr); }, 5, L"DatBeg", L"TotFrame"},
      {"FrameVoice", [] { return std::make_unique<Journal::FrameVoiceB>(nullptr); }, 3, L"NumFrame", L"Frame"},
      {"cloud Team", [] { return std::make_unique<VEXOCloud::TeamB>(); }, 26, L"Name", L"Sort"},
      {"cloud Punct", [] { return std::make_unique<VEXOCloud::PunctB>(nullptr, nullptr); }, 8, L"Name", L"Sort"},
      {"cloud Street", [] { return std::make_unique<VEXOCloud::StreetB>(nullptr, nullptr); }, 6, L"Name", L"Sort"},
      {"cloud House", [] { return std::make_unique<VEXOCloud::HouseB>(nullptr, nullptr); }, 7, L"Name", L"Sort"},
      {"cloud Lift", [] { return std::make_unique<VEXOCloud::LiftB>(nullptr, nullptr); }, 43, L"Addr", L"IDPro"},
      {"cloud Events", [] { return std::make_unique<VEXOCloud::EventB>(nullptr); }, 13, L"Mode", L"Floor"},
      {"cloud SrvKey", [] { return std::make_unique<VEXOCloud::SrvKeyB>(nullptr); }, 7, L"CodTeam", L"Level"},
      {"cloud UserTeam", [] { return std::make_unique<VEXOCloud::UserB>(nullptr, nullptr); }, 41, L"IDTelegram",
       L"LastConnect"},
      {"cloud StatDriv", [] { return std::make_unique<VEXOCloud::StatDrivB>(nullptr); }, 7, L"CodRec", L"CodLift"},
      {"cloud HdrVoice", [] { return std::make_unique<VEXOCloud::HdrVoiceB>(nullptr, nullptr); }, 5, L"CodLift",
       L"CodUser"},
      {"cloud FrameVoice", [] { return std::make_unique<VEXOCloud::FrameVoiceB>(nullptr); }, 3, L"CodHdrVoice",
       L"NumFrame"},
  };
  // Both PassWd and PassWD are listed because the search is case-sensitive.
  const std::wstring secrets[] = {L"PassWd", L"PassWD", L"CodConfirm", L"KeyLU", L"SIPPasswd"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = c.make();
    EXPECT_EQ(t->ColumnCount(), c.count);
    // The index one past the last column has to give null, as that is how a walk over the columns
    // finds its end.
    EXPECT_EQ(t->Column(c.count), nullptr);
    const int before = Position(*t, c.before), after = Position(*t, c.after);
    // Needed beside the next check: were the first column missing, its -1 would let a second
    // column at position 0 pass as its neighbour.
    EXPECT_GE(before, 0);
    // Stricter than mere order: the two columns must be direct neighbours, so a column slipped in
    // between them fails here.
    EXPECT_EQ(after, before + 1);
    ASSERT_NE(t->KeyColumn(0), nullptr);
    t->BuildSelect();
    for (const auto& s : secrets) {
      EXPECT_EQ(t->m_sql.find(s), std::wstring::npos) << Narrow(t->m_sql);
      // A table without this column gives -1 and is passed over. Where it exists, the column stays
      // in its place but selects the constant NULL, so the count and the positions of the later
      // columns hold while the stored value is never read.
      if (const int at = Position(*t, s); at >= 0) {
        EXPECT_EQ(Narrow(t->Column(at)->m_name), "NULL");
      }
    }
  }
}

// The database prefix appears when the dialect is SQL Server and the name is not empty.
// PostgreSQL, or an empty name, leaves the bare table. The two team cases leave the first name
// empty to show that cloud tables take their prefix from the second one alone.
TEST(Schema, QualifiesTableTextsByDialectAndDatabase) {
  struct Case {
    const char* name;
    bool pg;
    std::wstring first;
    std::function<std::unique_ptr<TableB>()> make;
    // The first column is prefixed by the alias if there is one, as in t.CodEvent, and otherwise
    // by the whole table text, as in VEXODISP.dbo.UserDisp.CodUser.
    std::wstring from, column0;
  } cases[] = {
      {"journal on SQL Server", false, L"VEXODISP", [] { return std::make_unique<Journal::EventB>(nullptr); },
       L"VEXODISP.dbo.Events t", L"t.CodEvent"},
      {"journal without a database", false, L"", [] { return std::make_unique<Journal::EventB>(nullptr); },
       L"Events t", L"t.CodEvent"},
      {"journal on PostgreSQL", true, L"VEXODISP", [] { return std::make_unique<Journal::EventB>(nullptr); },
       L"Events t", L"t.CodEvent"},
      {"journal without alias", false, L"VEXODISP", [] { return std::make_unique<Journal::UserB>(nullptr, nullptr); },
       L"VEXODISP.dbo.UserDisp", L"VEXODISP.dbo.UserDisp.CodUser"},
      {"cloud on SQL Server", false, L"VEXODISP", [] { return std::make_unique<VEXOCloud::PunctB>(nullptr, L"p"); },
       L"VEXOCLOUD.dbo.Punct p", L"p.CodPunct"},
      {"cloud on PostgreSQL", true, L"VEXODISP", [] { return std::make_unique<VEXOCloud::PunctB>(nullptr, L"p"); },
       L"Punct p", L"p.CodPunct"},
      {"team on SQL Server", false, L"", [] { return std::make_unique<VEXOCloud::TeamB>(); }, L"VEXOCLOUD.dbo.Team",
       L"VEXOCLOUD.dbo.Team.CodTeam"},
      {"team on PostgreSQL", true, L"", [] { return std::make_unique<VEXOCloud::TeamB>(); }, L"Team", L"Team.CodTeam"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app(c.pg);
    // Set before the table is made, so that its construction and its later texts see the same
    // names.
    Names names(c.first, L"VEXOCLOUD");
    auto t = c.make();
    EXPECT_EQ(Narrow(t->FromClause()), Narrow(c.from));
    EXPECT_EQ(Narrow(t->Column(0)->m_name), Narrow(c.column0));
  }
}

// Fixed pairs pin the packed bytes themselves; the loop then proves that packing and DecodeStatus
// agree. Without the pairs, a matching mistake in both directions would go unseen.
TEST(EventState, PackInvertsTheDecodingOfEveryCode) {
  struct Case {
    std::uint32_t code;
    std::uint8_t byte;
  } cases[] = {{5, 0x85}, {23, 0xB5}, {24, 0xE0}, {40, 0xC0}, {41, 0xD4}, {42, 0xD5}, {55, 0xFF}};
  for (const auto& c : cases) EXPECT_EQ(PackEventState(c.code), c.byte) << c.code;
  // Runs past 55, the last code with a byte, to show that the higher codes give an empty result
  // and do not wrap round to some valid byte.
  for (std::uint32_t code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto byte = PackEventState(code);
    if (code > 55) {
      EXPECT_FALSE(byte) << "no byte decodes to it";
      continue;
    }
    // Tests that a byte is present, not that it is nonzero; the dereference below depends on it.
    ASSERT_TRUE(byte);
    CJourRecord r;
    r.Status = *byte;
    r.DecodeStatus();
    EXPECT_EQ(r.Code, code);
    // Packing always sets the fault mark as well: code 5 becomes 0x85, and decoding that raises
    // kJourFaultBit next to the code.
    EXPECT_TRUE(r.Flags & kJourFaultBit);
  }
}

// The expected words fit six codes to a byte, highest byte first. Code 0 is bit 0 of the top byte,
// 0x01000000; code 6 starts the next byte, 0x00010000; code 23 = 3*6+5 is bit 5 of the lowest
// byte, 0x20. Code 47 = 24+23 lands on the same bit of the second word, while 40, 41 and 42 go to
// the third word instead.
TEST(EventState, MasksTheFaultBitColumn) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> codes;
    EventStateMasks want;
  } cases[] = {
      {"flag bytes", {0, 6, 47}, {0x01010000, 0x00000020, 0}},
      {"extra bits", {40, 41, 42}, {0, 0, 0x0130}},
      {"48 and above ignored", {48, 200}, {0, 0, 0}},
      {"last of the first four", {23}, {0x00000020, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EventStateMask(c.codes.data(), c.codes.size()), c.want);
  }
}

TEST(DbTime, ConvertsByTheLinkBiasOnlyWhenShifted) {
  const auto at = [](int h) { return vexo::OleDate::FromParts(2026, 6, 1, h, 0, 0); };
  // The bias is in minutes and is subtracted when reading: 10:00 stored with -180 reads as 13:00,
  // and writing 13:00 gives 10:00 again.
  CDispMsg::SetTimeShift(true, -180);
  // Compared as calendar parts, since a shifted date is a sum of doubles and need not match bit
  // for bit.
  EXPECT_EQ(*FromDbTime(at(10)).ToParts(), *at(13).ToParts());
  EXPECT_EQ(*ToDbTime(at(13)).ToParts(), *at(10).ToParts());
  EXPECT_TRUE(FromDbTime(vexo::OleDate::Null()).IsNull());
  // The bias stays at -180 to prove that the switch alone turns the conversion off. It also leaves
  // the shared setting off for later tests.
  CDispMsg::SetTimeShift(false, -180);
  EXPECT_EQ(FromDbTime(at(10)), at(10));

  // A third of a second, in days. The equality must tolerate one third and reject two, so its
  // limit lies between them.
  const double third = 1.0 / 86400 / 3;
  EXPECT_TRUE(SameDbTime(at(10), vexo::OleDate(at(10).Value() + third)));
  EXPECT_FALSE(SameDbTime(at(10), vexo::OleDate(at(10).Value() + 2 * third)));
  // Null and invalid both count as having no date and so equal each other, but neither equals a
  // real one.
  EXPECT_TRUE(SameDbTime(vexo::OleDate::Null(), vexo::OleDate::Invalid()));
  EXPECT_FALSE(SameDbTime(vexo::OleDate::Null(), at(10)));
}

// The masks address the Sost bytes by position: a the first four, p the next four, b the two at
// the end. A 6-byte value holds a and b, a 10-byte one all three, so b is read at byte 5 or byte 9
// according to the length, and p requires length 10. PostgreSQL builds the number from single
// bytes, counted from 0.
TEST(EventB, WritesTheFaultBitConditionOfEitherDialect) {
  struct Case {
    const char* name;
    bool pg;
    std::uint32_t a, p, b;
    std::wstring want;
  } cases[] = {
      {"nothing", false, 0, 0, 0, L""},
      {"extra bits on SQL Server", false, 0, 0, 16,
       L" where (((len(t.Sost)= 6 and (substring(t.Sost,5,2)&cast(16 as bigint))<>0) or (len(t.Sost)=10 and "
       L"(substring(t.Sost,9,2)&cast(16 as bigint))<>0)))"},
      {"first bytes on PostgreSQL", true, 1, 0, 0,
       L" where ((((cast(get_byte(t.Sost, 0) as bigint)<<24)|(cast(get_byte(t.Sost, 1) as bigint)<<16)|(cast(get_byte("
       L"t.Sost, 2) as bigint)<<8)|cast(get_byte(t.Sost, 3) as bigint))&cast(1 as bigint))<>0)"},
      {"A and P on SQL Server", false, 1, 2, 0,
       L" where ((substring(t.Sost,1,4)&cast(1 as bigint))<>0 or (len(t.Sost)=10 and "
       L"(substring(t.Sost,5,4)&cast(2 as bigint))<>0))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app(c.pg);
    Journal::EventB journal(nullptr);
    // The text starts empty, so the filter has to write its own where. With three zero masks it
    // must add nothing at all, not even that word.
    journal.AddSostFilter(c.a, c.p, c.b);
    EXPECT_EQ(Narrow(journal.m_sql), Narrow(c.want));
    VEXOCloud::EventB cloud(nullptr);
    cloud.AddSostFilter(c.a, c.p, c.b);
    EXPECT_EQ(Narrow(cloud.m_sql), Narrow(c.want));
  }
  // Every mask together still balances its parentheses on PostgreSQL.
  RecordingApp app(true);
  Journal::EventB all(nullptr);
  all.Add(L"select 1 from Events t where 1=1");
  // Acts as if a where had already been written, so the filter must join on with and.
  all.m_whereFirst = false;
  all.AddSostFilter(7, 7, 7);
  int depth = 0;
  for (wchar_t ch : all.m_sql) {
    depth += ch == L'(' ? 1 : ch == L')' ? -1 : 0;
    // The final total alone is not enough: a text such as ())( also ends at 0, but it dips to -1
    // on the way.
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  EXPECT_NE(all.m_sql.find(L"where 1=1 and ("), std::wstring::npos);
}

TEST(Schema, CopiesRowsBetweenRecordAndColumns) {
  RecordingApp app(true);
  Journal::PunctB punct;
  // One column carries two 16-bit numbers, the low half in element 0 and the high half in element
  // 1: 2097216 is 32*65536+64.
  punct.Find(L"SizeLiftGrp")->SetLong((32 << 16) | 64);
  punct.GetRow();
  EXPECT_EQ(punct.SizeLiftGrp[0], 64);
  EXPECT_EQ(punct.SizeLiftGrp[1], 32);
  // Clearing the column first shows that PutRow rebuilds it from the record and that no old value
  // lingers.
  punct.Find(L"SizeLiftGrp")->SetLong(0);
  punct.PutRow();
  EXPECT_EQ(punct.Find(L"SizeLiftGrp")->GetLong(), (32 << 16) | 64);

  Journal::StreetB street;
  // Starts from a value that is neither 0 nor the expected one, so 0xFFFFFF can come only from
  // GetRow reading a stored 0.
  street.FonStreet = 5;
  street.GetRow();  // the column holds 0
  EXPECT_EQ(street.FonStreet, 0xFFFFFF);

  Journal::HouseB house;
  house.Name = std::wstring(300, L'д');
  house.Lat = 55.5;
  house.PutRow();
  EXPECT_EQ(house.Find(L"Name")->GetText(), std::wstring(255, L'д'));
  // Sort was never assigned here, so PutRow fills it from Name, under the same limit of 255
  // characters.
  EXPECT_EQ(house.Find(L"Sort")->GetText(), std::wstring(255, L'д'));
  // With the change marks cleared, a shift of 1e-8 in Lat must not set one again. The shortened
  // Name is written a second time too, and must not count as an edit either.
  for (int i = 0; i < house.ColumnCount(); ++i) house.Column(i)->m_flags &= ~SDBColumn::kChanged;
  house.Lat = 55.5 + 1e-8;
  house.PutRow();
  for (int i = 0; i < house.ColumnCount(); ++i)
    EXPECT_EQ(house.Column(i)->m_flags & SDBColumn::kChanged, 0u) << Narrow(house.SchemaName(i));

  Journal::UserB user(nullptr, L"u");
  user.Name = std::wstring(40, L'n');
  user.PutRow();
  EXPECT_EQ(user.Find(L"Name")->GetText(), std::wstring(32, L'n'));
  // Notification times left unset are written as a whole day on a fixed date.
  EXPECT_EQ(user.Find(L"BegNotify")->Literal(), L"{ts '2000-01-01 00:00:00'}");
  EXPECT_EQ(user.Find(L"EndNotify")->Literal(), L"{ts '2000-01-01 23:59:59'}");

  Journal::EventB event(nullptr);
  // The top bit of 0x85 is stored as 16 in Flags, so 1|16 = 17. The event reports test that same
  // bit in their conditions.
  event.Num = 0x85;
  event.Flags = 1;
  event.PutRow();
  EXPECT_EQ(event.Find(L"Flags")->GetLong(), 17) << "bit 7 of Num reaches the stored flags";
  event.Flags = 0;
  event.GetRow();
  EXPECT_EQ(event.Flags, 17);
  EXPECT_EQ(event.StateIndex, 5u);
  EXPECT_EQ(event.StateB, 1u);
}

TEST(Schema, CreateIndexStopsAtTheFirstFailingStatement) {
  RecordingApp app(false);
  Names names(L"VEXODISP", L"VEXOCLOUD");
  // Tracing has to be on before the calls, as the recorded log is the sole evidence of which
  // statements were tried.
  SqlTraceLevel = 1;
  Journal::EventB journal(nullptr);
  EXPECT_FALSE(journal.CreateIndex());
  VEXOCloud::UserB cloud(nullptr, L"u");
  EXPECT_FALSE(cloud.CreateIndex());
  SqlTraceLevel = 0;
  EXPECT_TRUE(app.Has(L"create index CodLift on VEXODISP.dbo.Events (CodLift)"));
  EXPECT_TRUE(app.Has(L"create index UserTeam_CodTeam on VEXOCLOUD.dbo.UserTeam (CodTeam)"));
  // With no connection the first create index already fails, so the later statements must never
  // have been issued.
  EXPECT_TRUE(app.Starting(L"create UNIQUE").empty());
  EXPECT_TRUE(app.Starting(L"alter table").empty());
}

TEST(ReDirectDB, RunsTheJournalObjectOrItsTwinByTheModes) {
  RecordingApp app(false);
  Names names(L"VEXODISP", L"VEXOCLOUD");
  // Stands in for the remote end: it keeps the statement, the fetch target and the operation it is
  // handed, and reports that there is no row.
  struct Relay : SDBRemote {
    bool InitSel(int number, SDBOper& chosen) override {
      sent = chosen.InlinedSql();
      this->number = number;
      return true;
    }
    bool FetchRow(int, SDBOper& into) override {
      fetchedInto = &into;
      return false;
    }
    bool ExecuteSQL(int, int operation, const std::wstring& text) override {
      op = operation;
      opText = text;
      return true;
    }
    std::wstring sent, opText;
    int number = -1, op = 0;
    SDBOper* fetchedInto = nullptr;
  } relay;
  theSDBRemote = &relay;
  // Its table is the cloud one but its columns and GetRow are the journal's, so a statement reads
  // from VEXOCLOUD while the values arrive in the journal object.
  struct Twin : VEXOCloud::EventB {
    explicit Twin(Journal::EventB& j) : VEXOCloud::EventB(nullptr), journal(j) {}
    SDBColumn* Column(int i) override { return journal.Column(i); }
    void GetRow() override { journal.GetRow(); }
    Journal::EventB& journal;
  };
  struct Query : Journal::EventB, ReDirectDB {
    Query() : Journal::EventB(nullptr), ReDirectDB(*this, twin), twin(*this) {}
    Twin twin;
  };
  struct Case {
    const char* name;
    // The domain mode moves both choices to the twin. The cloud mode moves the remote choice
    // alone, so a local run with it still uses the journal.
    bool remote, cloud, domain;
    bool localTwin, remoteTwin;
  } cases[] = {
      {"journal", false, false, false, false, false},
      {"local cloud runs the journal", false, true, false, false, true},
      {"local domain runs the twin", false, false, true, true, true},
      {"remote cloud sends the twin", true, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteMode = c.remote;
    ChosenUseCloud = c.cloud;
    ChosenUseDomain = c.domain;
    Query q;
    EXPECT_EQ(&q.LocalChoice() == &q.twin, c.localTwin);
    EXPECT_EQ(&q.RemoteChoice() == &q.twin, c.remoteTwin);
    // The local cases stop here, since the checks below concern what the relay was given.
    if (!c.remote) continue;
    ASSERT_TRUE(q.ReDirectDB::Select());
    EXPECT_NE(relay.sent.find(L" from VEXOCLOUD.dbo.Events t(NOLOCK)"), std::wstring::npos) << Narrow(relay.sent);
    EXPECT_NE(relay.sent.find(L"select t.CodEvent,"), std::wstring::npos) << "the journal object's columns";
    q.ReDirectDB::Fetch();
    // The twin's statement was sent, yet the row has to go into the journal part of the query,
    // whose fields the caller reads.
    EXPECT_EQ(relay.fetchedInto, static_cast<SDBOper*>(static_cast<Journal::EventB*>(&q)));
    EXPECT_TRUE(q.ReDirectDB::CancelSel());
    EXPECT_EQ(relay.op, 4);
    EXPECT_EQ(relay.opText, L"CancelSel");
  }
  RemoteMode = false;
  ChosenUseCloud = false;
  ChosenUseDomain = false;
  // The relay is a local of this test, so the global pointer must not outlive it.
  theSDBRemote = nullptr;
}
