// The journal window's selection on the test server: the console dialog's request turned into the
// journal's event selection fills the document in the statement's order, and a failure of the
// database comes with its own text.
#include <gtest/gtest.h>

#include "console/model/JourRecord.h"
#include "console/model/LiftB.h"
#include "platform/text/Text.h"
#include "reports/app/JournalDoc.h"
#include "reports/app/tests/ReportPark.h"
#include "reports/data/SDBConnect.h"
#include "reports/data/testsupport/PgServer.h"
#include "reports/data/testsupport/RecordingApp.h"
#include "reports/data/testsupport/SelectionFixture.h"

namespace {

using namespace vexo::tavrin;
using reports_test::TheServer;

TEST(JournalSelectOnTheJournal, TheRequestSelectsTheLiftsEventsIntoTheDocument) {
  ASSERT_TRUE(TheServer().Started());
  ASSERT_TRUE(reports_test::MakeJournalFixture("vexojourn"));
  reports_test::RecordingApp app{true};
  SDBConnect first{0};
  ASSERT_TRUE(first.SetConnectParams(TheServer().Server(), TheServer().Role(), TheServer().Password(), L"Tavrin",
                                     L"pc", L"vexojourn", L"PostgreSQL Unicode"));
  tavrin_test::ReportRoot root;
  tavrin_test::LoadPark(root, {{L"Д", L"Ул", L"1", L"Л8", L"8", 8, L"", L"", L""}});

  CDispMsg::OpenJour request;
  request.from = reports_test::PeriodStart();
  request.to = reports_test::PeriodEnd();
  request.n1 = 8;
  request.b1 = -1;
  // The same terms through the bare selection.
  EventSelect bare(&first, JournalParams(request, 0));
  ASSERT_TRUE(bare.Select());
  std::vector<std::int64_t> keys;
  while (bare.Fetch()) keys.push_back(bare.CodEvent);
  ASSERT_FALSE(keys.empty());

  CJournalDoc doc(root);
  EXPECT_EQ(SelectJournal(&first, JournalParams(request, 0), doc), keys.size());
  EXPECT_EQ(doc.Order(), keys);
  CJourRecord r;
  ASSERT_TRUE(doc.Read(1, r));
  ASSERT_NE(r.Lift, nullptr) << "bound to the park's lift";
  EXPECT_EQ(r.Lift->IdDB, 8);

  // A text of the dialog is only a text of the statement.
  request.text3 = L"' or 1=1 --";
  EXPECT_EQ(SelectJournal(&first, JournalParams(request, 0), doc), 0u);

  ASSERT_TRUE(TheServer().Psql("drop table Events;", "vexojourn"));
  try {
    SelectJournal(&first, JournalParams(request, 0), doc);
    ADD_FAILURE() << "no failure";
  } catch (const ReportFailure& failure) {
    EXPECT_NE(vexo::ToUtf8(failure.Text()).find("events"), std::string::npos) << vexo::ToUtf8(failure.Text());
  }
}

}  // namespace
