// The root's connection to the dispatch server on this computer, the failure rule of its calls
// and the asynchronous requests, against a server object the test scripts.
#include <functional>

#include <gtest/gtest.h>

#include "common/link/dsp/dbus/DspBus.h"
#include "common/link/errors/ErrorXML.h"
#include "console/model/Root.h"
#include "console/model/tests/ServerFixture.h"

namespace {

using vexo::E_FAIL;
using vexo::HRESULT;
using vexo::S_FALSE;
using vexo::S_OK;
using vexo::testing::FakeDsp;
namespace dsp = vexo::dsp;

// Gives 11, 22, 33 and so on: each value differs and none is zero, so a mask stored in the wrong
// place or never written shows in a comparison. With n = 0 the vector is empty.
std::vector<std::uint32_t> Numbers(std::uint32_t n) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t i = 1; i <= n; ++i) v.push_back(i * 11);
  return v;
}

class LocalServer : public vexo::testing::ServerRootFixture {
 protected:
  void SetUp() override {
    // The callback reads m_dsp and m_createResult when it is called, not now. A test can therefore
    // swap the server object or make creation fail after the root exists, and the next connect or
    // reconnect sees it.
    m_root = MakeRoot([this](std::shared_ptr<IVEXODsp>& out) {
      ++m_creations;
      // A negative result leaves before out is set, so the root gets a failure and no object.
      if (m_createResult < 0) return m_createResult;
      out = m_dsp;
      return S_OK;
    });
  }
  // The root goes first, while the members its creation callback reaches through this still exist.
  void TearDown() override { m_root.reset(); }
  // The text and code of the ErrorXML the action throws; empty text and code 0 for none.
  static std::pair<std::wstring, std::uint32_t> Thrown(const std::function<void()>& action) {
    // Only ErrorXML is turned into a result. An exception of another type passes through and fails
    // the test.
    try {
      action();
    } catch (const ErrorXML& e) {
      return {e.Text(), e.Code()};
    }
    return {L"", 0};
  }
  // The first Connect2 belongs to the test's own ConnectServer, so it is taken off. The count is
  // unsigned: asked before any connect, it would wrap to a huge number.
  std::size_t Reconnects() { return m_dsp->CallsOf("Connect2") - 1; }

  std::shared_ptr<FakeDsp> m_dsp = std::make_shared<FakeDsp>();
  int m_creations = 0;
  // A negative value makes each later creation fail, including the one inside a reconnect.
  HRESULT m_createResult = S_OK;
  std::unique_ptr<CRoot> m_root;
};

// ---- connecting

TEST_F(LocalServer, Connect2sAnswerDecidesTheConnectAndItsText) {
  struct Case {
    const char* name;
    HRESULT answer;
    const wchar_t* profile;
    const wchar_t* thrown;
    std::uint32_t code;
  };
  // S_OK and the positive code 2 both connect, while S_FALSE is the success code that means
  // refusal. Its text depends on whether a profile name was set, and its code is 0. A real failure
  // instead gives the name of the call with the result as the code.
  const Case cases[] = {
      {"accepted", S_OK, L"", L"", 0},
      {"accepted with something to say", 2, L"Диспетчер", L"", 0},
      {"unknown user", S_FALSE, L"", L"Неопознанный пользователь", 0},
      {"unknown user or profile", S_FALSE, L"Диспетчер", L"Неопознанный пользователь или профиль", 0},
      {"refused", E_FAIL, L"", L"m_pIVEXODsp->Connect2", static_cast<std::uint32_t>(E_FAIL)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_shell.lines.clear();
    m_dsp->Script("Connect2", {c.answer});
    // Set before the connect, because the wording for S_FALSE is chosen by it.
    m_root->m_profileName = c.profile;
    const auto [text, code] = Thrown([&] { m_root->ConnectServer(); });
    EXPECT_EQ(text, c.thrown);
    EXPECT_EQ(code, c.code);
    // Only a connect that went through is logged; the failures are for the caller to tell.
    EXPECT_EQ(m_shell.lines,
              *c.thrown ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"Reconnect to VEXODisp"});
  }
  // The sink has to be registered before Connect2 is made. Only the first two calls are checked,
  // those of the first row.
  const auto calls = m_dsp->Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "Advise");
  EXPECT_EQ(calls[1], "Connect2");
}

TEST_F(LocalServer, TheRightsTakeAtMost23MasksAndTheModeWordIsKept) {
  struct Case {
    const char* name;
    std::uint32_t sent;
    std::uint32_t mode;
  };
  // The rows run on one root, so their order matters. Five masks after 23 must leave 11 to 55 in
  // places 0 to 4 and zeros from place 5 on, which shows that a connect replaces the whole table
  // instead of writing over its start. The 30 masks must be cut at kRights.
  const Case cases[] = {
      {"30 masks", 30, 2}, {"23 masks", 23, 0}, {"5 masks after more", 5, 6}, {"none", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_dsp->connection.rights = Numbers(c.sent);
    m_dsp->connection.modeWord = c.mode;
    m_root->ConnectServer();
    const auto rights = m_root->m_serverState.Rights();
    for (std::uint32_t i = 0; i < vexo::ServerState::kRights; ++i)
      EXPECT_EQ(rights[i], i < c.sent ? (i + 1) * 11 : 0u) << "mask " << i;
    EXPECT_EQ(m_root->m_serverState.ModeWord(), c.mode);
  }
}

TEST_F(LocalServer, ACreationOrAdviseThatFailsEndsTheConnect) {
  // Creation is the first step of the connect. Its failure is thrown with the name of that step,
  // and the root is left without a server object.
  m_createResult = dsp::kNoServer;
  auto [text, code] = Thrown([&] { m_root->ConnectServer(); });
  EXPECT_EQ(text, L"CoCreate(CLSID_VEXODsp)");
  EXPECT_EQ(code, static_cast<std::uint32_t>(dsp::kNoServer));
  EXPECT_FALSE(m_root->SendMsg(5, 1, {}));  // no server object: nothing is called
  EXPECT_TRUE(m_dsp->Calls().empty());

  // Creation works again, so the second failure comes from Advise, the next step. Connect2 must
  // then never be reached.
  m_createResult = S_OK;
  m_dsp->Script("Advise", {dsp::kLostServer});
  std::tie(text, code) = Thrown([&] { m_root->ConnectServer(); });
  EXPECT_EQ(text, L"AtlAdvise");
  EXPECT_EQ(code, static_cast<std::uint32_t>(dsp::kLostServer));
  EXPECT_EQ(m_dsp->CallsOf("Connect2"), 0u);
}

TEST_F(LocalServer, TheConnectsModeWordIsTheServersOptions) {
  // The zero comes last on the same root, so options left over from the earlier words would show.
  for (std::uint32_t word : {0x4u, 0x6u, 0x0u}) {
    SCOPED_TRACE(word);
    m_dsp->connection.modeWord = word;
    m_root->ConnectServer();
    EXPECT_EQ(m_root->m_serverState.ServerFeatures(), word);
  }
}

TEST_F(LocalServer, TheSinkGetsTheShellsTargetsAndTheModeWord) {
  m_dsp->connection.modeWord = vexo::kModeAdministrator;
  m_root->ConnectServer();
  // The sink is what the root handed over during the connect. The test calls it directly, as the
  // server would, so a missing one has to end the test here.
  ASSERT_TRUE(m_dsp->sink);
  const vexo::Bytes body200(200, 0x5A);
  m_dsp->sink->Packet(26, 77, body200);
  // Tool data does reach its target in administrator mode; only the packet above is dropped.
  m_dsp->sink->ToolData(7, {1, 2});
  EXPECT_TRUE(m_targets.Queued().empty());  // administrator mode drops the packet
  EXPECT_EQ(m_targets.Units(), std::vector<std::uint32_t>{7});

  // The mode word takes effect with a new connect, and the sink is then read from the server
  // object afresh.
  m_dsp->connection.modeWord = 0;
  m_root->ConnectServer();
  m_dsp->sink->Packet(26, 77, body200);
  // This packet goes to the window as kMsgProfileResult and not to the queue, so two packets leave
  // one queued entry.
  m_dsp->sink->Packet(13, 2, {});
  ASSERT_EQ(m_targets.Queued().size(), 1u);
  EXPECT_EQ(m_targets.Queued()[0].param, 128u);
  EXPECT_EQ(m_gui.Count(vexo::kMsgProfileResult), 1u);

  // While the root is closing, packets are dropped: the queue stays at one entry. Once the flag is
  // cleared the same packet is taken again and makes two.
  m_root->SetClosing(true);
  m_dsp->sink->Packet(26, 77, body200);
  EXPECT_EQ(m_targets.Queued().size(), 1u);
  m_root->SetClosing(false);
  m_dsp->sink->Packet(26, 77, body200);
  EXPECT_EQ(m_targets.Queued().size(), 2u);
}

// ---- the failure rule

TEST_F(LocalServer, AFailedCallReconnectsOnceUnlessARefusalMayEndIt) {
  // The number of reconnects has no field of its own: it must be one less than the number of
  // calls, since each repeated call follows one reconnect.
  struct Case {
    const char* name;
    const char* method;
    std::vector<HRESULT> results;
    std::function<bool(CRoot&)> call;
    bool want;
    std::size_t calls;  // of the method
    const wchar_t* thrown;
    HRESULT code;
  };
  const std::uint8_t data[] = {0x0A, 0x0B};
  auto sendMsg = [&](CRoot& r) { return r.SendMsg(5, 3, data); };
  auto mngOutput = [&](CRoot& r) { return r.MngOutput(9, 1, data); };
  // Three kinds of outcome are covered. A lost server, a timeout or a bad answer leads to one
  // reconnect and one repeat. A plain refusal does the same for calls such as SendMsg, but ends
  // MngOutput, CloseStatDriv, Event and GradOff with false. S_FALSE is an answer, so nothing is
  // repeated. When the repeat fails too, the call throws its own name and the last code, unless
  // that failure is a refusal which may end it.
  const Case cases[] = {
      {"SendMsg refused, then accepted", "SendMsg", {E_FAIL, S_OK}, sendMsg, true, 2, L"", 0},
      {"CloseCheckPoint refused, then accepted",
       "CloseCheckPoint",
       {E_FAIL, S_OK},
       [](CRoot& r) { return r.CloseCheckPoint(); },
       true,
       2,
       L"",
       0},
      {"ChangeUser refused, then accepted",
       "ChangeUser",
       {E_FAIL, S_OK},
       [](CRoot& r) {
         std::uint32_t v = 0;
         return r.ChangeUser(L"u", L"", L"p", v);
       },
       true,
       2,
       L"",
       0},
      {"MngOutput refused", "MngOutput", {E_FAIL}, mngOutput, false, 1, L"", 0},
      {"CloseStatDriv refused",
       "CloseStatDriv",
       {E_FAIL},
       [](CRoot& r) { return r.CloseStatDriv(); },
       false,
       1,
       L"",
       0},
      {"Event refused", "Event", {E_FAIL}, [](CRoot& r) { return r.Event(CJourRecord()); }, false, 1, L"", 0},
      {"MngOutput with the server lost", "MngOutput", {dsp::kLostServer, S_OK}, mngOutput, true, 2, L"", 0},
      {"GradOff timed out, then refused",
       "GradOff",
       {dsp::kTimedOut, E_FAIL},
       [](CRoot& r) { return r.GradOff(4); },
       false,
       2,
       L"",
       0},
      {"SubscripMsg answered no",
       "SubscripMsg",
       {S_FALSE},
       [](CRoot& r) { return r.SubscripMsg(5, true); },
       false,
       1,
       L"",
       0},
      {"SendMsg refused twice",
       "SendMsg",
       {E_FAIL, E_FAIL},
       sendMsg,
       false,
       2,
       L"m_pIVEXODsp->SendMsg",
       E_FAIL},
      {"StateCar answered nonsense twice",
       "StateCar",
       {dsp::kBadAnswer, dsp::kBadAnswer},
       [](CRoot& r) {
         std::wstring t;
         vexo::OleDate d1, d2;
         return r.StateCar(4, t, d1, d2);
       },
       false,
       2,
       L"m_pIVEXODsp->StateCar",
       dsp::kBadAnswer},
      {"StatLUNode refused twice",
       "StatLUNode",
       {E_FAIL, E_FAIL},
       [](CRoot& r) {
         // There is no result to hand back, so false stands in for it. In this row the call throws
         // and the return is not reached.
         r.StatLUNode();
         return false;
       },
       false,
       2,
       L"m_pIVEXODsp->StatLUNode",
       E_FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server object for each row starts the call counts at zero. The connect after it makes
    // the root take this object, and the script is set only then, so it applies to the call under
    // test.
    m_dsp = std::make_shared<FakeDsp>();
    m_root->ConnectServer();
    m_dsp->Script(c.method, c.results);
    // Stays false when the call throws, which is what the throwing rows expect in want.
    bool got = false;
    const auto [text, code] = Thrown([&] { got = c.call(*m_root); });
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(text, c.thrown);
    EXPECT_EQ(code, static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(m_dsp->CallsOf(c.method), c.calls);
    // For example, SendMsg refused twice makes two calls with one reconnect between them.
    EXPECT_EQ(Reconnects(), c.calls - 1);
  }
}

TEST_F(LocalServer, AReconnectThatFailsReachesTheCaller) {
  m_root->ConnectServer();
  m_dsp->Script("SendMsg", {dsp::kLostServer});
  // The first connection stands. Only the reconnect that SendMsg starts will fail, and its error
  // reaches the caller in place of SendMsg's own.
  m_createResult = dsp::kNoServer;
  const auto [text, code] = Thrown([&] { m_root->SendMsg(5, 1, {}); });
  EXPECT_EQ(text, L"CoCreate(CLSID_VEXODsp)");
  EXPECT_EQ(code, static_cast<std::uint32_t>(dsp::kNoServer));
  EXPECT_FALSE(m_root->SendMsg(5, 1, {}));  // the old object is gone
  // The second SendMsg found no object and returned false, so the server saw only the first one.
  EXPECT_EQ(m_dsp->CallsOf("SendMsg"), 1u);
}

TEST_F(LocalServer, OutputsOfANegativeAnswerAreKeptAndThoseOfAFailureNot) {
  m_root->ConnectServer();
  m_dsp->text = L"Стоит на 5 этаже";
  m_dsp->date = 45000.25;
  // S_FALSE makes the result false, yet the server did answer, so the text and both dates are
  // still handed to the caller.
  m_dsp->Script("StateCar", {S_FALSE});
  std::wstring text;
  vexo::OleDate d1, d2;
  EXPECT_FALSE(m_root->StateCar(4, text, d1, d2));
  EXPECT_EQ(text, L"Стоит на 5 этаже");
  EXPECT_EQ(d1, vexo::OleDate(45000.25));
  EXPECT_TRUE(d2.IsValid());

  m_dsp->Script("GetStatDriv", {E_FAIL});
  m_dsp->liftOut = 99;
  // The starting values differ from what the server would send, 12 against 99 for the lift, so any
  // output written in spite of the failure shows.
  std::int32_t lift = 12;
  std::uint32_t value = 5;
  vexo::OleDate date = vexo::OleDate::Null();
  std::array<std::uint32_t, 4> values{1, 2, 3, 4};
  // The refusal ends this call with false and no throw; an ErrorXML here would fail the test.
  EXPECT_FALSE(m_root->GetStatDriv(1, lift, value, date, values));
  EXPECT_EQ(lift, 12);
  EXPECT_EQ(value, 5u);
  EXPECT_TRUE(date.IsNull());
}

TEST_F(LocalServer, ACheckPointLongerThanTheCallersBufferIsNoAnswer) {
  struct Case {
    const char* name;
    std::size_t bytes;
    bool want;
  };
  // The limit itself and one byte over it. 256 bytes are copied and counted; 257 are not cut to
  // fit, but turn the whole answer into false with all outputs untouched.
  const Case cases[] = {{"256 bytes", 256, true}, {"257 bytes", 257, false}};
  m_root->ConnectServer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_dsp->checkPoint.bytes = vexo::Bytes(c.bytes, 0x33);
    m_dsp->checkPoint.value1 = 8;
    m_dsp->checkPoint.date = 45001.0;
    m_dsp->liftOut = 77;
    // Declared anew for each row, so the refused row cannot pass or fail on values the accepted
    // row left behind.
    std::int32_t lift = 12;
    std::uint32_t v1 = 0, v2 = 0, count = 0;
    vexo::OleDate date = vexo::OleDate::Null();
    std::array<std::uint8_t, CRoot::kCheckPointBytes> bytes{};
    EXPECT_EQ(m_root->GetCheckPoint(3, lift, v1, v2, date, count, bytes), c.want);
    EXPECT_EQ(lift, c.want ? 77 : 12);
    EXPECT_EQ(count, c.want ? c.bytes : 0u);
    EXPECT_EQ(v1, c.want ? 8u : 0u);
    EXPECT_EQ(date.IsValid(), c.want);
    EXPECT_EQ(bytes[0], c.want ? 0x33 : 0);
  }
}

TEST_F(LocalServer, AnOperatorsEventGoesInRecordOrderExceptInAdministratorMode) {
  m_root->ConnectServer();
  CJourRecord r;
  // The field values 1 to 5 are given out in the order the call must send them: AuxByte,
  // AuxNumber, Flags, Status, Class. A swapped pair would break the comparison with lastFields.
  r.IdLift = 42;
  r.Time = vexo::OleDate(45000.5);
  r.AuxByte = 1;
  r.AuxNumber = 2;
  r.Flags = 3;
  r.Status = 4;
  r.Class = 5;
  r.FaultBits.Parse(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(m_root->Event(r));
  EXPECT_EQ(m_dsp->lastLift, 42u);
  EXPECT_EQ(m_dsp->lastFields, (vexo::EventFields{1, 2, 3, 4, 5}));
  EXPECT_EQ(m_dsp->lastBytes, (vexo::Bytes{1, 2, 3, 4, 5, 6}));

  m_dsp->connection.modeWord = vexo::kModeAdministrator;
  m_root->ConnectServer();
  // In administrator mode the call reports success without reaching the server, so the count stays
  // at the one call made before.
  EXPECT_TRUE(m_root->Event(r));
  EXPECT_EQ(m_dsp->CallsOf("Event"), 1u);
}

// ---- the asynchronous requests

TEST_F(LocalServer, TheSelectionsOpenThroughThePoolAndKeepTheirCount) {
  m_root->ConnectServer();
  struct Case {
    const char* name;
    const char* method;
    std::function<bool(CRoot&, std::uint32_t&)> open;
  };
  const vexo::OleDate from(45000.0), to(45001.0);
  const Case cases[] = {
      {"event log", "StateOpenLog",
       [&](CRoot& r, std::uint32_t& n) {
         CDispMsg::OpenJour s;
         s.from = from;
         s.to = to;
         // n1 must arrive as the first of the six filters and b1 as the fourth, where -1 becomes
         // 0xFFFFFFFF. The fields left alone arrive as zeros.
         s.n1 = 7;
         s.b1 = -1;
         s.text1 = L"Ленина";
         return r.StateOpenLog(n, s);
       }},
      {"drive statistics", "StateOpenStatist",
       [&](CRoot& r, std::uint32_t& n) { return r.StateOpenStatist(n, 42, from, to); }},
      {"check points", "StateOpenErr",
       [&](CRoot& r, std::uint32_t& n) { return r.StateOpenErr(n, 42, from, to); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_dsp->count = 17;
    std::uint32_t count = 0;
    EXPECT_TRUE(c.open(*m_root, count));
    EXPECT_EQ(count, 17u);
    EXPECT_EQ(m_root->m_selectionCount, 17);
    // One call so far. The refused round below adds a call and its repeat, which makes the three
    // expected there.
    EXPECT_EQ(m_dsp->CallsOf(c.method), 1u);

    // A refusal earns a reconnect too; a second one is shown and the selection is empty.
    m_dsp->Script(c.method, {E_FAIL, E_FAIL});
    m_shell.errors.clear();
    EXPECT_FALSE(c.open(*m_root, count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(m_root->m_selectionCount, 0);
    EXPECT_EQ(m_dsp->CallsOf(c.method), 3u);
    ASSERT_EQ(m_shell.errors.size(), 1u);
    EXPECT_EQ(m_shell.errors[0].code, static_cast<std::uint32_t>(E_FAIL));
    EXPECT_TRUE(m_shell.errors[0].show);
  }
  // The server object keeps the last log request it was given, so these values from the first row
  // can be read after the loop.
  EXPECT_EQ(m_dsp->openLog.filters, (std::array<std::uint32_t, 6>{7, 0, 0, 0xFFFFFFFFu, 0, 0}));
  EXPECT_EQ(m_dsp->openLog.texts[0], L"Ленина");
  EXPECT_EQ(m_dsp->openLog.from, 45000.0);
  EXPECT_EQ(m_dsp->lastLift, 42u);
}

TEST_F(LocalServer, EachRequestsSecondFailureShowsItsOwnText) {
  m_root->ConnectServer();
  std::uint32_t count = 0;
  vexo::OleDate date;
  double value = 0;
  const vexo::OleDate from(45000.0), to(45001.0);
  struct Case {
    const char* method;
    std::function<void()> call;
    const wchar_t* text;
  };
  // The two scripted failures differ on purpose. The first is only retried, so one error is shown,
  // and its code must be that of the second, kLostServer.
  const Case cases[] = {
      {"StateOpenLog", [&] { m_root->StateOpenLog(count, CDispMsg::OpenJour{}); },
       L"Ошибка при запросе журнала"},
      {"StateOpenStatist", [&] { m_root->StateOpenStatist(count, 1, from, to); },
       L"Ошибка при запросе статистики"},
      {"StateOpenErr", [&] { m_root->StateOpenErr(count, 1, from, to); }, L"Ошибка при запросе ошибок"},
      {"ParamStatist", [&] { m_root->ParamStatist(1, date, value); },
       L"Ошибка при запросе параметров статистики"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    m_shell.errors.clear();
    m_dsp->Script(c.method, {dsp::kTimedOut, dsp::kLostServer});
    c.call();
    ASSERT_EQ(m_shell.errors.size(), 1u);
    EXPECT_EQ(m_shell.errors[0].text, c.text);
    EXPECT_EQ(m_shell.errors[0].code, static_cast<std::uint32_t>(dsp::kLostServer));
  }
}

TEST_F(LocalServer, TheStatisticsParametersComeWithANullDateForZero) {
  m_root->ConnectServer();
  struct Case {
    const char* name;
    double date;
  };
  const Case cases[] = {{"no date", 0.0}, {"a date", 45000.75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_dsp->date = c.date;
    m_dsp->number = 3.5;
    // Starts as invalid, which is neither of the expected results, so the call has to write the
    // date in both rows.
    vexo::OleDate date = vexo::OleDate::Invalid();
    double value = 0;
    EXPECT_TRUE(m_root->ParamStatist(42, date, value));
    EXPECT_EQ(m_dsp->lastLift, 42u);
    EXPECT_EQ(value, 3.5);
    EXPECT_EQ(date.IsNull(), c.date == 0.0);
    if (c.date != 0.0) {
      EXPECT_EQ(date, vexo::OleDate(c.date));
    }
  }
}

TEST_F(LocalServer, AShortOrUnknownRequestIsNotCalled) {
  m_root->ConnectServer();
  struct Case {
    const char* name;
    CDispMsg request;
  };
  // Three requests that must be stopped before the server: one too short to hold its lift, one of
  // a type this path does not serve, and one that has the lift but ends before its dates.
  CDispMsg shortParam;
  shortParam.Begin(CDispMsg::kTypeStatParamReq);
  shortParam.PutU16(42);  // 5 bytes: no lift
  CDispMsg unknown;
  unknown.MakeJourRecordReq(3);
  CDispMsg cutOpen;
  cutOpen.Begin(CDispMsg::kTypeOpenStatist);
  cutOpen.PutU32(42);
  const Case cases[] = {
      {"type 47 of 5 bytes", shortParam}, {"type 25", unknown}, {"type 33 without dates", cutOpen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDispMsg reply;
    // The reply goes in already holding a message, and after the refusal its length must be 2.
    reply.MakeJourOpened(1);
    EXPECT_FALSE(m_root->CallAsync(c.request, reply));
    EXPECT_EQ(reply.Length(), 2u);
  }
  // The two calls of the connect are all the server ever saw.
  EXPECT_EQ(m_dsp->Calls(), (std::vector<std::string>{"Advise", "Connect2"}));
}

TEST_F(LocalServer, AFailingReconnectInsideARequestIsShownAndLeavesTheSelectionEmpty) {
  m_root->ConnectServer();
  m_dsp->Script("StateOpenErr", {dsp::kLostServer});
  m_createResult = dsp::kNoServer;
  // A value other than zero, so that the failed request has to clear it.
  std::uint32_t count = 5;
  // Unlike SendMsg, the request does not let the reconnect's error out: it returns false and the
  // error is shown through the shell, with the reconnect's text and not the request's.
  EXPECT_FALSE(m_root->StateOpenErr(count, 1, vexo::OleDate(1.0), vexo::OleDate(2.0)));
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_EQ(m_shell.errors[0].text, L"CoCreate(CLSID_VEXODsp)");
  // The block is free again: the next request runs (and finds no server).
  EXPECT_FALSE(m_root->StateOpenErr(count, 1, vexo::OleDate(1.0), vexo::OleDate(2.0)));
  EXPECT_EQ(m_shell.errors.size(), 1u);
}

// ---- the event log

TEST_F(LocalServer, TheEventLogAsksOnlyInsideTheSelectionAndOncePerRecord) {
  m_root->ConnectServer();
  // Record numbers run from 1 to the count, so 1 to 3 are valid. 0 and 4 are refused without
  // asking the server.
  m_dsp->count = 3;
  std::uint32_t count = 0;
  ASSERT_TRUE(m_root->StateOpenLog(count, CDispMsg::OpenJour{}));
  CJourRecord r;
  EXPECT_FALSE(m_root->EventLog(0, r));
  EXPECT_FALSE(m_root->EventLog(4, r));
  EXPECT_EQ(m_dsp->CallsOf("EventLog"), 0u);

  m_dsp->record.key = -5;
  m_dsp->record.lift = 42;
  m_dsp->record.date = 45000.5;
  m_dsp->record.faultBytes = {1, 2, 3, 4, 5, 6};
  m_dsp->record.fields = {1, 2, 3, 4, 5};
  m_dsp->record.text = L"Вызов";
  ASSERT_TRUE(m_root->EventLog(2, r));
  EXPECT_EQ(r.Key, -5);
  EXPECT_EQ(r.IdLift, 42u);
  EXPECT_EQ(r.Time, vexo::OleDate(45000.5));
  EXPECT_EQ(r.FaultBits.m_count, 4u);
  EXPECT_EQ(r.AuxByte, 1u);
  EXPECT_EQ(r.Class, 5u);
  EXPECT_EQ(r.Text, L"Вызов");
  // The number is the one that was asked for.
  EXPECT_EQ(r.Number, 2u);

  // The second read of record 2 goes into a fresh object but is answered from what the root kept,
  // so the server is still asked once.
  CJourRecord again;
  ASSERT_TRUE(m_root->EventLog(2, again));
  EXPECT_EQ(again.Text, L"Вызов");
  EXPECT_EQ(m_dsp->CallsOf("EventLog"), 1u);

  // Record 3 is inside the selection but was not read before, so this one does go to the server. A
  // refusal ends it with false and without a reconnect.
  m_dsp->Script("EventLog", {E_FAIL});
  EXPECT_FALSE(m_root->EventLog(3, again));
  EXPECT_EQ(Reconnects(), 0u);

  EXPECT_TRUE(m_root->CloseLog());
  // Record 2 was kept, but closing the selection makes it unreadable as well.
  EXPECT_FALSE(m_root->EventLog(2, again));  // the selection is closed
}

}  // namespace
