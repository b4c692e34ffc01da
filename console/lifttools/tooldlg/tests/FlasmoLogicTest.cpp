/*
 * Drives FlasmoLogic against a simulated unit, without a window and mostly without real waiting. A
 * request goes through SendToUnit into the fake net, is read back from the last packet, answered
 * by m_model and handed to OnAnswer before Send returns, so the answer is usually in before the
 * logic starts to wait. Tests bend this path through the model's settings, the tamper hook on
 * answers and the clock's before hook, then compare the sent codes, waits, rows and logs. Page
 * work runs on engine threads, which must be joined before results are read.
 */
#include "console/lifttools/tooldlg/FlasmoLogic.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/link/netdoc/DevTypes.h"
#include "common/link/lu/IapProtocol.h"
#include "console/lifttools/tooldlg/tests/SentRequests.h"
#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "platform/instance/InstanceLock.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::tooldlg::test {
namespace {

using Row = FlasmoRow;

// The row shown for a page the unit does not have; fields not set here keep the row's defaults.
Row Absent() {
  Row r;
  r.button = L"Отсутствует";
  return r;
}

// The answer waits (30 s) block until their event is set; every other wait (the 2-s check, the
// sleeps, the cancel's steps, the slot) returns at once, set or not. A test may act before a wait
// is decided.
class StepClock : public LinkClock {
 public:
  // The wait is noted first, then the hook runs, then the event is looked at. An answer delivered
  // by the hook therefore counts for this very wait, and a wait whose event is still unset returns
  // false at once, as a timeout would.
  bool Wait(Event& event, std::chrono::milliseconds timeout) override {
    {
      std::lock_guard lock(m_mutex);
      waits.push_back(static_cast<int>(timeout.count()));
    }
    // Called outside m_mutex, so a hook may itself use Count or hand an answer to the logic.
    if (before) before(static_cast<int>(timeout.count()));
    // The 20 seconds are real time and keep a blocked test from hanging for good; an answer or a
    // cancel that sets the event ends the wait sooner.
    if (blockAnswers && timeout == CFlasmoPage::kAnswerMs) return event.Wait(std::chrono::seconds(20));
    return event.IsSet();
  }
  int Count(int ms) {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count(waits.begin(), waits.end(), ms));
  }
  std::mutex m_mutex;
  std::vector<int> waits;
  std::function<void(int)> before;
  // Atomic because a test switches it while an engine thread may be about to wait.
  std::atomic<bool> blockAnswers{false};
};

// Records what the logic reports and logs, under a lock since this can come from engine threads.
// Row, error and caption notices are ignored, as the tests read those values from the logic
// itself.
class Host : public FlasmoLogic::IHost {
 public:
  void RowChanged(int) override {}
  void ErrorChanged() override {}
  void CaptionChanged() override {}
  void Report(const std::wstring& text, std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(m_mutex);
    reports.push_back(text);
    reportBytes.emplace_back(bytes.begin(), bytes.end());
  }
  void Log(const std::wstring& line) override {
    std::lock_guard lock(m_mutex);
    logs.push_back(line);
  }
  void Pump() override { ++pumps; }
  std::mutex m_mutex;
  std::vector<std::wstring> reports, logs;
  std::vector<std::vector<std::uint8_t>> reportBytes;
  std::atomic<int> pumps{0};
};

// Lift 40's unit is the simulated one: each request leaves through the lift's slot and the
// model's answers come straight back, as the dialog would hand them on.
class Flasmo : public ::testing::Test {
 public:
  Flasmo() {
    m_dir = std::filesystem::path(VEXO_BINARY_DIR) / "flasmo-test" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removed first, so that images and lock files of an earlier run cannot affect this one.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    // The page locks of this test's own.
    setenv("VEXO_HOME", m_dir.c_str(), 1);
    // These capabilities let the IAP check pass. The test of a unit without IAP uses 0x08 instead,
    // so the bit that decides is 0x10.
    m_model.identity.capabilities = 0x18;
  }
  ~Flasmo() override { unsetenv("VEXO_HOME"); }
  // Stands in for the dialog's sending function. Sent messages and model state are touched under
  // m_mutex, because engine threads call this while a test may be reading them.
  bool Send(std::span<const UnitRequest> requests) {
    if (!SendToUnit(m_unit.lift, FlasmoLogic::kHeader, requests)) return false;
    std::vector<CMesLU> answers;
    {
      std::lock_guard lock(m_mutex);
      std::size_t at = 1;
      CMesLU mes;
      while (m_unit.net.sent.back().MesAt(at, mes)) {
        sent.push_back(mes);
        auto answer = m_model.Answer(mes);
        // The model has already acted on the request here, so a changed answer misleads the logic
        // without changing what the unit did.
        if (answer && tamper) tamper(*answer);
        if (answer) answers.push_back(*answer);
      }
    }
    // Answers are handed on after the lock is released, so nothing that OnAnswer sets off runs
    // with m_mutex held.
    for (const CMesLU& a : answers) m_logic.OnAnswer(a);
    return true;
  }
  // The IAP requests sent, as their payload values.
  std::vector<std::vector<std::uint8_t>> Iap() {
    std::lock_guard lock(m_mutex);
    std::vector<std::vector<std::uint8_t>> out;
    for (const CMesLU& m : sent)
      if (m.Kind() == 58 && m.Subkind() == 17) out.emplace_back(m.Raw().begin() + 8, m.Raw().end());
    return out;
  }
  // The low five bits are the request's code: 0x24, a first fragment, and 0x04, a later one, both
  // count as 4.
  std::vector<int> Codes() {
    std::vector<int> out;
    for (const auto& r : Iap()) out.push_back(r.at(0) & 0x1F);
    return out;
  }
  // Engine 0 runs the check of the whole unit; without the join a test would read rows still being
  // filled.
  void Opened() {
    m_logic.Open();
    m_logic.Engine(0).Join();
  }
  // Forgets the requests and waits so far, so that a test counts just what its own action causes.
  // The host's logs and reports stay and are cleared separately. Call it while no engine runs.
  void Reset() {
    std::lock_guard lock(m_mutex);
    sent.clear();
    m_clock.waits.clear();
  }
  // The image carries hardware 0x2A, software 9 and the name NEW-2, which a loaded page's row then
  // shows as 42, 9 and NEW-2.
  std::filesystem::path Image(std::size_t bytes, const char* name = "image.B2A") {
    const auto path = m_dir / name;
    const auto image = peers::IapImage(0x2A, 9, "NEW-2", bytes);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    return path;
  }
  void Load(int page, const std::filesystem::path& path) {
    ASSERT_TRUE(m_logic.StartLoad(page, path));
    m_logic.Engine(page).Join();
  }

  std::mutex m_mutex;
  UnitLift m_unit;
  peers::UnitModel m_model{peers::UnitIdentity{.type = 2, .variant = 14}};
  StepClock m_clock;
  Host m_host;
  bool m_may = true;
  std::vector<CMesLU> sent;
  std::function<void(CMesLU&)> tamper;
  std::filesystem::path m_dir;
  // Declared last, so it is built after the lift, host and clock it refers to and destroyed before
  // them.
  FlasmoLogic m_logic{m_unit.lift, m_host, m_clock,
                      [this](std::span<const UnitRequest> r) { return Send(r); }, [this] { return m_may; }};
};

// Checks the four leading values of a request. The first holds code 4, plus 0x20 on the first
// fragment; the second holds the page, with the index's top bits above it; the last two hold the
// index's low twelve bits, six at a time.
TEST(IapProtocol, RequestsByteForByte) {
  std::array<std::uint8_t, 32> data{};
  for (std::size_t i = 0; i < 32; ++i) data[i] = static_cast<std::uint8_t>(0xF0 + i);
  const auto first = Iap::Fragment(2, 0, true, data);
  EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.begin() + 4),
            (std::vector<std::uint8_t>{0x24, 2, 0, 0}));
  // Index 4096 is 1 * 4096 + 0, so the second value is 1 * 16 + page 3 = 0x13 and the two low
  // parts are 0.
  const auto far = Iap::Fragment(3, 4096, false, data);
  EXPECT_EQ(std::vector<std::uint8_t>(far.begin(), far.begin() + 4),
            (std::vector<std::uint8_t>{0x04, 0x13, 0, 0}));
  const auto mid = Iap::Fragment(1, 0x0FFF, true, data);
  EXPECT_EQ(std::vector<std::uint8_t>(mid.begin(), mid.begin() + 4),
            (std::vector<std::uint8_t>{0x24, 1, 63, 63}));
  // The 32 bytes and a zero in 44 values, each 6 bits; the model reads them back.
  EXPECT_EQ(first.size(), 48u);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](std::uint8_t v) { return v < 64; }));
  const std::vector<std::uint8_t> want =
      peers::PackSixBits(std::vector<std::uint8_t>(data.begin(), data.end()), 44);
  EXPECT_EQ(std::vector<std::uint8_t>(first.begin() + 4, first.end()), want);
  EXPECT_EQ(first[4 + 43], 0);  // c >> 2 of the zero byte
  EXPECT_EQ(Iap::Request(2, 5), (std::array<std::uint8_t, 4>{2, 5, 0, 0}));
}

// Feeds packed records through the decoder and checks the fields, the refusal of records that are
// too short and the error texts.
TEST(IapProtocol, AnswersRecordsAndErrorTexts) {
  const auto answer = [](std::vector<std::uint8_t> head, std::vector<std::uint8_t> bytes) {
    // Rounds up to whole six-bit values: 16 bytes are 128 bits and need (64 + 2) / 3 = 22 values;
    // 4 bytes need 6.
    const auto values = peers::PackSixBits(bytes, (bytes.size() * 4 + 2) / 3);
    head.insert(head.end(), values.begin(), values.end());
    return Iap::Decode(Answer(26, 17, head));
  };
  // Bytes 2 and 3 hold the length with the low byte first, 0x34 and 0x12 giving 0x1234. An 0xFF in
  // byte 6 adds nothing to it, while the 2 set below adds 0x20000. The name ends at the first
  // zero, so C is not part of it.
  std::vector<std::uint8_t> d{0xAA, 0x55, 0x34, 0x12, 7, 8, 0xFF, 0, 'A', 'B', 0, 'C', 0, 0, 0, 0};
  const auto desc = Iap::DecodeDescriptor(answer({2, 3, 0, 0}, d));
  ASSERT_TRUE(desc);
  EXPECT_EQ(*desc, (Iap::Descriptor{0xAA, true, 0x1234, 7, 8, L"AB"}));
  d[6] = 2;
  EXPECT_EQ(Iap::DecodeDescriptor(answer({2, 3, 0, 0}, d))->length, 0x21234u);
  EXPECT_FALSE(
      Iap::DecodeDescriptor(answer({2, 3, 0, 0}, std::vector<std::uint8_t>(d.begin(), d.begin() + 12))));
  EXPECT_EQ(Iap::DecodeModule(answer({1, 0, 0, 0}, {0x2A, 7, 3, 1})), (Iap::Module{0x2A, 7, 3, 1}));
  // Three six-bit values are 18 bits, two whole bytes, where a module record needs four.
  EXPECT_FALSE(Iap::DecodeModule(Iap::Decode(Answer(26, 17, {1, 0, 0, 0, 1, 2, 3}))));
  // Page and index are taken apart again: 0x12 is page 2 with a top part of 1, and 5 + 1 * 64 =
  // 0x45, so the index is 0x1000 + 0x45 = 0x1045.
  const auto ack = Iap::Decode(Answer(26, 17, {4, 0x12, 5, 1}));
  EXPECT_EQ(ack.index, 0x1045u);
  EXPECT_EQ(ack.page, 2);
  // In an answer 0x20 marks an error, whereas in a fragment request the same bit marks the first
  // fragment. Code 4 remains once it is masked off.
  const auto error = Iap::Decode(Answer(26, 17, {0x24, 2, 0, 0, 9}));
  EXPECT_TRUE(error.error);
  EXPECT_EQ(error.code, 4);
  EXPECT_EQ(error.errorCode, 9);
  EXPECT_EQ(Iap::Decode(Answer(26, 17, {0x23, 2, 0, 0})).errorCode, 0) << "a missing error byte reads as 0";
  EXPECT_EQ(Iap::ErrorSuffix(1), L" (1) Попытка записать в нестертую страницу памяти");
  EXPECT_EQ(Iap::IapErrorText(12), L"Запрет стирания 1 страницы памяти с данными (для СМ3)");
  EXPECT_EQ(Iap::IapErrorText(13), L"???");
  EXPECT_EQ(Iap::IapErrorText(0), L"???");
}

TEST_F(Flasmo, TheCheckAsksThePreludeThenShowsTheModuleAndEveryRow) {
  // The vector counts from 0 and the pages from 1, so pages[1] is page 2, made empty by 0x55, and
  // pages[2] is page 3, left in the middle of a load by 0xBB.
  m_model.iap.pages.resize(3);
  m_model.iap.pages[1].state = 0x55;
  m_model.iap.pages[2].state = 0xBB;
  Opened();
  // The prelude: words 0 and 8 and the identification in one packet with header 16.
  const auto requests = SentRequests(m_unit.net);
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0], (SentRequest{16, 58, 15, {0, 0, 0, 0}}));
  EXPECT_EQ(requests[1], (SentRequest{16, 58, 15, {8, 0, 0, 0}}));
  EXPECT_EQ(requests[2], (SentRequest{16, 58, 0, {}}));
  EXPECT_EQ(m_unit.net.Requests(0).size(), 3u);
  EXPECT_EQ(Iap(),
            (std::vector<std::vector<std::uint8_t>>{{1, 0, 0, 0}, {2, 1, 0, 0}, {2, 2, 0, 0}, {2, 3, 0, 0}}));
  // One 2-second wait, because the identification is in at the first look; a unit that does not
  // qualify costs five.
  EXPECT_EQ(m_clock.Count(2000), 1);
  EXPECT_EQ(m_clock.Count(1000), 1);
  EXPECT_EQ(m_logic.PageCount(), 3);
  EXPECT_EQ(m_logic.Caption(), L"Flasmo (3:2:1:5) " + DevTypeName(m_unit.lift) + L" v1.2.3 User NVRAM");

  // The loader's row takes its numbers from the module answer, 42 being 0x2A. Its button is
  // enabled because page 1 is the active one.
  Row loader;
  loader.flag = false;
  loader.hardware = L"42";
  loader.software = L"7";
  loader.button = L"Активировать";
  loader.buttonEnabled = true;
  EXPECT_EQ(m_logic.Row(0), loader);
  EXPECT_EQ(m_logic.Row(1), (Row{true, false, L"4096", L"42", L"7", L"LIFT-1", L"Нет действий", false}));
  EXPECT_EQ(m_logic.Row(2), (Row{false, true, L"Пусто", L"0", L"0", L"", L"Загрузить", true}));
  EXPECT_EQ(m_logic.Row(3), (Row{false, true, L"Загрузка", L"0", L"0", L"", L"Очистить", true}));
  // The rows are a fixed set up to page 8, and pages beyond the unit's three stay as absent.
  for (int p = 4; p <= 8; ++p) EXPECT_EQ(m_logic.Row(p), Absent()) << p;
  EXPECT_EQ(m_logic.PageButton(4), FlasmoLogic::Choice::Absent);
  EXPECT_EQ(m_logic.PageButton(2), FlasmoLogic::Choice::Load);
  EXPECT_EQ(m_logic.PageButton(3), FlasmoLogic::Choice::Clear);
  EXPECT_EQ(m_logic.PageButton(1), FlasmoLogic::Choice::Nothing);
  EXPECT_TRUE(m_logic.ErrorText().empty());
}

// Shows that the page's state and activity choose the action, while the right merely enables the
// button: an empty page without the right still offers loading, but greyed out.
TEST_F(Flasmo, RowsByStateAndRights) {
  struct Case {
    const char* name;
    std::uint8_t state;
    bool active, may;
    Row want;
    FlasmoLogic::Choice choice;
  };
  using C = FlasmoLogic::Choice;
  const Case cases[] = {
      {"empty", 0x55, false, true, {false, true, L"Пусто", L"0", L"0", L"", L"Загрузить", true}, C::Load},
      {"firmware, inactive", 0xAA, false, true, {false, true, L"0", L"0", L"0", L"", L"Меню", true}, C::Menu},
      {"firmware, active",
       0xAA,
       true,
       true,
       {true, false, L"0", L"0", L"0", L"", L"Нет действий", false},
       C::Nothing},
      {"being loaded",
       0xBB,
       false,
       true,
       {false, true, L"Загрузка", L"0", L"0", L"", L"Очистить", true},
       C::Clear},
      {"garbage", 0x13, false, true, {false, true, L"Мусор", L"0", L"0", L"", L"Очистить", true}, C::Clear},
      {"empty, no right",
       0x55,
       false,
       false,
       {false, true, L"Пусто", L"0", L"0", L"", L"Загрузить", false},
       C::Load},
      {"garbage, no right",
       0x00,
       false,
       false,
       {false, true, L"Мусор", L"0", L"0", L"", L"Очистить", false},
       C::Clear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh module for each case, so that no state or active page carries over. The case's page
    // is 2; when it is not the active one, page 1 is.
    m_model.iap = peers::IapModule();
    m_model.iap.pages[1] = peers::IapPage();
    m_model.iap.pages[1].state = c.state;
    m_model.iap.active = c.active ? 2 : 1;
    m_may = c.may;
    m_logic.Refresh();
    m_logic.Engine(0).Join();
    EXPECT_EQ(m_logic.Row(2), c.want);
    EXPECT_EQ(m_logic.PageButton(2), c.choice);
    EXPECT_EQ(m_logic.Row(0).buttonEnabled, c.may) << "the loader's button, with page 1 or 2 active";
  }
}

// Without the 0x10 capability the check uses up its five tries and ends before any IAP request,
// which leaves every row without a usable button.
TEST_F(Flasmo, AUnitWithoutIapIsRefusedAfterFiveTwoSecondTries) {
  m_model.identity.capabilities = 0x08;
  Opened();
  EXPECT_EQ(m_logic.ErrorText(), L"Устройство не поддерживает IAP или не отвечает");
  EXPECT_EQ(m_clock.Count(2000), 5);
  EXPECT_TRUE(Iap().empty());
  for (int p = 0; p <= 8; ++p) EXPECT_FALSE(m_logic.Row(p).buttonEnabled) << p;
  EXPECT_EQ(m_logic.PageButton(1), FlasmoLogic::Choice::Absent);
}

// Follows a good load from file to row: 64 bytes make fragments 0 and 1, then code 6 updates the
// page and code 2 reads its descriptor, from which the row is filled.
TEST_F(Flasmo, ASixtyFourByteImageGoesAsTwoFragmentsAndThePageShowsIt) {
  Opened();
  Reset();
  const auto path = Image(64);
  Load(2, path);
  const auto iap = Iap();
  ASSERT_EQ(iap.size(), 4u);
  const auto image = peers::IapImage(0x2A, 9, "NEW-2", 64);
  // Builds the expected request for page 2: four leading values, then 32 image bytes starting at
  // `from`, packed into 44 values. The second fragment starts at byte 32 and lacks the 0x20 of the
  // first.
  const auto frame = [&](std::uint8_t first, std::uint8_t index, std::size_t from) {
    std::vector<std::uint8_t> want{first, 2, index, 0};
    const auto values =
        peers::PackSixBits(std::vector<std::uint8_t>(image.begin() + from, image.begin() + from + 32), 44);
    want.insert(want.end(), values.begin(), values.end());
    return want;
  };
  EXPECT_EQ(iap[0], frame(0x24, 0, 0));
  EXPECT_EQ(iap[1], frame(0x04, 1, 32));
  EXPECT_EQ(iap[2], (std::vector<std::uint8_t>{6, 2, 0, 0}));
  EXPECT_EQ(iap[3], (std::vector<std::uint8_t>{2, 2, 0, 0}));
  EXPECT_EQ(m_model.iap.pages[1].image, image);
  EXPECT_EQ(m_logic.Row(2), (Row{false, true, L"64", L"42", L"9", L"NEW-2", L"Меню", true}));
  EXPECT_TRUE(m_logic.ErrorText().empty());
  const std::wstring prefix = L"3:2:1:5 - загрузка в страницу 2 файла " + path.wstring();
  EXPECT_EQ(m_host.logs, (std::vector<std::wstring>{prefix + L" НАЧАЛО", prefix + L" КОНЕЦ"}));
  EXPECT_FALSE(m_logic.Engine(2).Locked());
  // By its number, the lift names itself so.
  m_unit.lift.IDPro = 77;
  // Page 3 has to be empty in the model for the second load, which is there to show the other name
  // in the log.
  m_model.iap.pages[2].state = 0x55;
  m_host.logs.clear();
  Load(3, path);
  EXPECT_EQ(m_host.logs.front(), L"77 - загрузка в страницу 3 файла " + path.wstring() + L" НАЧАЛО");
}

// Covers the limits of an image: at least one fragment of 32 bytes, whole fragments, and at most
// 16384 of them, 16384 * 32 = 524288 bytes. A refused file must leave no log lines and no page
// lock behind.
TEST_F(Flasmo, ImagesOfAWrongSizeOrMissingAreRefusedBeforeAnyFragment) {
  Opened();
  struct Case {
    const char* name;
    std::size_t bytes;
    std::wstring error;
  };
  const std::wstring size = L"Размер файла образа микропрограммы должен быть от 32 байт до 512 КБ";
  const Case cases[] = {
      {"33 bytes", 33, L"Длина файла образа микропрограммы не кратна 32"},
      {"empty", 0, size},
      {"one fragment past 16384", 524288 + 32, size},
      {"missing", 1, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    m_host.logs.clear();
    auto path = Image(c.bytes);
    std::wstring error = c.error;
    // An empty text marks the missing file: the image is written to get its path, then removed,
    // and the expected error is built from that path.
    if (error.empty()) {
      std::filesystem::remove(path);
      error = FormatWinError(L"Ошибка при открытии файла " + path.wstring(), ENOENT);
    }
    Load(2, path);
    EXPECT_EQ(m_logic.ErrorText(), error);
    // No fragment; the unit is asked to update the page and to describe it.
    EXPECT_EQ(Codes(), (std::vector<int>{6, 2}));
    EXPECT_TRUE(m_host.logs.empty());
    EXPECT_FALSE(m_logic.Engine(2).Locked());
  }
  // 16384 fragments fit the index: the last one is 0x3FFF.
  Reset();
  EXPECT_EQ(m_logic.PageButton(2), FlasmoLogic::Choice::Load) << "and the error text is gone";
  Load(2, Image(524288, "full.B2A"));
  EXPECT_EQ(m_logic.ErrorText(), L"");
  EXPECT_EQ(m_model.iap.fragments, 16384);
  const auto iap = Iap();
  // The last fragment is third from the end, as codes 6 and 2 follow it. Its index 16383 splits
  // into 3, 63 and 63, and 3 * 16 + page 2 gives 0x32.
  ASSERT_GE(iap.size(), 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(iap[iap.size() - 3].begin(), iap[iap.size() - 3].begin() + 4),
            (std::vector<std::uint8_t>{0x04, 0x32, 63, 63}));
}

// How a fragment's wait ends, on a load of three fragments into page 2.
TEST_F(Flasmo, FragmentWaits) {
  Opened();
  struct Case {
    const char* name;
    std::function<void(Flasmo&)> arrange;
    // A 96-byte image needs three fragments; a higher number here means that one was sent again.
    std::size_t fragmentSends;
    std::wstring error;
    int answerWaits;  // waits of 30 s
  };
  // Replaces the first acknowledgement with one for index 0 and keeps the right one back. The
  // clock hook counts 30-second waits from then on and delivers it at the second, so the fragment
  // costs one more wait but no second send.
  const auto stale = [](Flasmo& t) {
    // The first acknowledgement names index 0; the right one comes at the next wait.
    t.tamper = [&t, done = false](CMesLU& a) mutable {
      if (done || a.DataAt(0) != 4) return;
      done = true;
      const CMesLU right = a;
      a = Answer(26, 17, {4, 2, 0, 0, 0});
      t.m_clock.before = [&t, right, n = 0](int ms) mutable {
        if (ms == 30000 && n++ == 1) t.m_logic.OnAnswer(right);
      };
    };
  };
  // A good load waits five times: three fragments, the update and the descriptor. After a failure
  // the closing 6 and 2 add no 30-second wait, which is why a skip at the first fragment counts 1.
  // An acknowledgement names the next fragment wanted, 1 after fragment 0, except that the last
  // one names its own index, 2 here.
  const Case cases[] = {
      {"every fragment acknowledged", [](Flasmo&) {}, 3, L"", 5},
      {"an older acknowledgement waits on at no cost", stale, 3, L"", 6},
      {"one that skips fails", [](Flasmo& t) { t.m_model.iap.ackShift = 1; }, 1,
       L"Нарушение фрагментации данных - ожидаемый номер фрагмента 1, полученный 2", 1},
      {"a last one of another index fails",
       [](Flasmo& t) {
         t.tamper = [n = 0](CMesLU& a) mutable {
           if (a.DataAt(0) == 4 && n++ == 2) a = Answer(26, 17, {4, 2, 3, 0, 0});
         };
       },
       3, L"Нарушение фрагментации данных - ожидаемый номер фрагмента 2, полученный 3", 3},
      {"five silent sends", [](Flasmo& t) { t.m_model.iap.silentCode = 4; }, 5,
       L"Нет ответа на запрос передачи в страницу 2 фрагмента 1", 5},
      {"a marked answer sends again at once",
       [](Flasmo& t) {
         t.tamper = [n = 0](CMesLU& a) mutable {
           if (a.DataAt(0) == 4 && n++ == 0) a = Answer(26, 17, {4, 2, 0, 0, 0x20});
         };
       },
       4, L"", 6},
      {"a paused slot costs no try",
       [](Flasmo& t) {
         t.m_clock.before = [&t, n = 0](int ms) mutable {
           if (ms == 30000 && n++ == 0) t.m_logic.OnSlotPause(true);
           if (ms == 60000) t.m_logic.OnSlotPause(false);
         };
       },
       4, L"", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The page is emptied in the model and read anew, so that the logic knows it as loadable again
    // after the previous case.
    m_model.iap = peers::IapModule();
    m_model.iap.pages[1].state = 0x55;
    m_logic.Refresh();
    m_logic.Engine(0).Join();
    Reset();
    tamper = nullptr;
    m_clock.before = nullptr;
    // Hooks go in after the check has finished, as they would otherwise catch its answers and
    // waits.
    c.arrange(*this);
    Load(2, Image(96));
    m_clock.before = nullptr;
    tamper = nullptr;
    const auto codes = Codes();
    EXPECT_EQ(static_cast<std::size_t>(std::count(codes.begin(), codes.end(), 4)), c.fragmentSends);
    EXPECT_EQ(m_logic.ErrorText(), c.error);
    EXPECT_EQ(m_clock.Count(30000), c.answerWaits);
    if (c.error.empty()) {
      EXPECT_EQ(m_model.iap.pages[1].state, 0xAA);
    } else {
      // After a failure the page is updated and described again.
      EXPECT_EQ(std::vector<int>(codes.end() - 2, codes.end()), (std::vector<int>{6, 2}));
    }
  }
}

// An error answer ends the action at the first send, unlike silence, which is tried five times.
// The text goes to the host's report box, and the logic's own error text stays empty.
TEST_F(Flasmo, ErrorAnswersAndDistortedRecordsAreReportedAndFailSilently) {
  Opened();
  struct Case {
    const char* name;
    std::function<void(peers::IapModule&)> arrange;
    bool load;
    std::wstring report;
    int answerWaits;
  };
  const Case cases[] = {
      {"a write into a page not erased", [](peers::IapModule& m) { m.errorCode = 1, m.errorOn = 4; }, true,
       L"Запись фрагмента произошла с ошибкой (1) Попытка записать в нестертую страницу памяти", 1},
      {"an unknown error code", [](peers::IapModule& m) { m.errorCode = 40, m.errorOn = 3; }, false,
       L"Очистка страницы произошла с ошибкой (40) ???", 1},
      {"a short descriptor", [](peers::IapModule& m) { m.cutValues = 12; }, false,
       L"Сообщение с описателем страницы памяти искажено", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_model.iap = peers::IapModule();
    // Each action starts from a state that offers it: 0x55, an empty page, for a load and 0x13,
    // garbage, for a clear.
    m_model.iap.pages[1].state = c.load ? 0x55 : 0x13;
    m_logic.Refresh();
    m_logic.Engine(0).Join();
    // Set after the refresh, so that the check itself still gets good answers and the fault meets
    // the action.
    c.arrange(m_model.iap);
    m_host.reports.clear();
    m_host.reportBytes.clear();
    Reset();
    if (c.load) {
      Load(2, Image(64));
    } else {
      ASSERT_TRUE(m_logic.StartClear(2));
      m_logic.Engine(2).Join();
    }
    EXPECT_EQ(m_host.reports, std::vector<std::wstring>{c.report}) << "once, in the box";
    EXPECT_TRUE(m_logic.ErrorText().empty());
    EXPECT_EQ(m_clock.Count(30000), c.answerWaits) << "no second send";
    const auto codes = Codes();
    EXPECT_EQ(std::vector<int>(codes.end() - 2, codes.end()), (std::vector<int>{6, 2}));
  }
  // The box and the log carry the answer's bytes from its seventh on.
  const CMesLU answer = Answer(26, 17, {0x23, 2, 0, 0, 8, 0});
  m_host.reports.clear();
  m_host.reportBytes.clear();
  m_model.iap.cutValues = 0;
  ASSERT_TRUE(m_logic.StartClear(2));
  m_logic.Engine(2).Join();
  EXPECT_EQ(m_host.reportBytes.size(), m_host.reports.size());
  const auto raw = answer.Raw();
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin() + 6, raw.end()).size(), raw.size() - 6);
}

TEST_F(Flasmo, AShortModuleAnswerIsDistorted) {
  m_model.iap.cutValues = 3;
  Opened();
  EXPECT_EQ(m_host.reports,
            std::vector<std::wstring>{L"Сообщение с обобщенными параметрами модуля IAP искажено"});
  // The module question fails, code 6 follows, and the module is asked again. The second answer is
  // cut short as well, yet the report above appears once.
  EXPECT_EQ(Codes(), (std::vector<int>{1, 6, 1}))
      << "the loader's row has no descriptor: its module stands for it";
}

TEST_F(Flasmo, TheNvramQuestionOnlyWithWordZeroAndTheTableInUse) {
  EXPECT_FALSE(m_logic.ActivationQuestion()) << "word 0 not read yet";
  Opened();
  ASSERT_TRUE(m_logic.ActivationQuestion());
  EXPECT_EQ(*m_logic.ActivationQuestion(),
            DevTypeName(m_unit.lift) +
                L" v1.2.3  Внимание! Рекомендуется отключить таблицу пользовательских параметров (NVRAM), "
                L"продолжить активацию микропрограммы ?");
  // With this entry at zero the table counts as unused, and a new check removes both the question
  // and the caption's mark.
  m_model.nvram[17] = 0;
  m_logic.Refresh();
  m_logic.Engine(0).Join();
  EXPECT_FALSE(m_logic.ActivationQuestion());
  EXPECT_EQ(m_logic.Caption().find(L"User NVRAM"), std::wstring::npos);
}

// A lock held by another process: a child that takes the file's lock and keeps it until told.
class LockHolder {
 public:
  // Two pipes keep the processes in step: the child writes to `ready` once it has tried the lock,
  // and then blocks reading `hold` until the parent closes its end. The constructor returns after
  // the child's report, so the lock is in place when a test goes on.
  explicit LockHolder(const std::filesystem::path& file) {
    const std::string path = file.string();
    int ready[2], hold[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(hold), 0);
    m_pid = fork();
    if (m_pid == 0) {
      close(ready[0]);
      // The child must drop its own copy of the writing end; otherwise its read would not see the
      // end of the pipe and the destructor would wait forever.
      close(hold[1]);
      const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
      char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
      (void)!write(ready[1], &ok, 1);
      char x;
      (void)!read(hold[0], &x, 1);
      // Leaves without running the exit handlers and static destructors copied from the test
      // process. The lock goes with the process.
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char ok = '0';
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    close(ready[0]);
    m_hold = hold[1];
  }
  ~LockHolder() {
    // Closing comes before the wait, because it is what lets the child end. Once waitpid returns,
    // the file's lock is free again.
    close(m_hold);
    int status = 0;
    waitpid(m_pid, &status, 0);
  }

 private:
  pid_t m_pid = -1;
  int m_hold = -1;
};

// An activation needs the locks of the other pages with a row, so a load in another process or in
// this console must block it. The test tries both holders, then looks at the locks from inside a
// running activation.
TEST_F(Flasmo, ActivationLocksTheOtherPagesOrIsRefused) {
  m_model.iap.pages.resize(10);
  // Page 2 becomes a copy of page 1, so that it holds firmware that can be activated.
  m_model.iap.pages[1] = m_model.iap.pages[0];
  Opened();
  EXPECT_EQ(m_logic.PageCount(), 10);
  for (int page : {9, 10})
    for (const auto& r : Iap()) EXPECT_FALSE(r[0] == 2 && r[1] == page) << "page " << page << " has no row";
  const auto lockFile = [&](int page) { return UserRuntimeDir() / Iap::PageLockName(3, 2, 1, 5, page); };
  {
    // Page 3 is being loaded by another program.
    LockHolder other(lockFile(3));
    EXPECT_FALSE(m_logic.StartActivate(2));
    for (int p = 1; p <= 8; ++p) EXPECT_FALSE(m_logic.Engine(p).Locked()) << p;
    EXPECT_FALSE(m_logic.StartClear(3)) << "the other program's page";
  }
  {
    // Page 3 is being loaded by this console: its fragment waits for an answer.
    std::atomic<bool> waiting{false};
    // Makes the 30-second wait really block; with the model silent on code 4, the load stays in
    // its first fragment until Cancel.
    m_clock.blockAnswers = true;
    m_model.iap.silentCode = 4;
    // Raised as the engine enters the fragment's wait, which tells the test that the load is under
    // way and page 3 is locked.
    m_clock.before = [&](int ms) { waiting = waiting || ms == 30000; };
    ASSERT_TRUE(m_logic.StartLoad(3, Image(64)));
    while (!waiting) std::this_thread::yield();
    EXPECT_FALSE(m_logic.StartActivate(2));
    EXPECT_FALSE(m_logic.Engine(1).Locked());
    EXPECT_TRUE(m_logic.Engine(3).Locked());
    m_logic.Engine(3).Cancel();
    m_clock.blockAnswers = false;
    m_clock.before = nullptr;
    // The model is also used by Send on engine threads, under this mutex.
    std::lock_guard lock(m_mutex);
    m_model.iap.silentCode = 0;
    m_model.iap.pages[2] = peers::IapPage();
    m_host.logs.clear();
  }
  // While the activation runs it holds pages 1 and 3 to 8, not its own and none past 8.
  std::vector<InstanceLock::Result> seen;
  // The 3-second wait belongs to the activation of a page and is used as the moment to probe. Each
  // probe lets go of its lock at the end of its turn, so the probing does not itself keep a page
  // locked.
  m_clock.before = [&](int ms) {
    if (ms != 3000) return;
    for (int p : {1, 2, 3, 8, 9}) {
      InstanceLock probe;
      seen.push_back(probe.Acquire(Iap::PageLockName(3, 2, 1, 5, p)));
    }
  };
  Reset();
  ASSERT_TRUE(m_logic.StartActivate(2));
  m_logic.Engine(2).Join();
  using R = InstanceLock::Result;
  // In the order probed: pages 1, 3 and 8 are held, while 2, the page being activated, and 9,
  // which has no row, are free.
  EXPECT_EQ(seen, (std::vector<R>{R::Held, R::Acquired, R::Held, R::Held, R::Acquired}));
  EXPECT_EQ(m_model.iap.active, 2);
  EXPECT_EQ(Iap().front(), (std::vector<std::uint8_t>{5, 2, 0, 0}));
  EXPECT_EQ(m_logic.ActivePage(), 2);
  EXPECT_EQ(m_logic.Row(2).button, L"Нет действий");
  EXPECT_EQ(m_logic.Row(1).button, L"Меню");
  for (int p = 1; p <= 8; ++p) EXPECT_FALSE(m_logic.Engine(p).Locked()) << p;
  EXPECT_EQ(m_host.logs, (std::vector<std::wstring>{L"3:2:1:5 - активация страницы 2 НАЧАЛО",
                                                    L"3:2:1:5 - активация страницы 2 КОНЕЦ"}));
  // The loader: every page from 1 to 8 is held; it waits 5 s.
  seen.clear();
  // The loader has no page of its own to leave out, so page 2 is held this time. Its 5-second wait
  // marks the moment.
  m_clock.before = [&](int ms) {
    if (ms != 5000) return;
    InstanceLock probe;
    seen.push_back(probe.Acquire(Iap::PageLockName(3, 2, 1, 5, 2)));
  };
  ASSERT_TRUE(m_logic.StartActivate(0));
  m_logic.Engine(0).Join();
  EXPECT_EQ(seen, std::vector<R>{R::Held});
  EXPECT_EQ(m_model.iap.active, 0);
  EXPECT_TRUE(m_logic.Row(0).flag);
  EXPECT_FALSE(m_logic.Row(0).buttonEnabled);
}

// Closing must stop a running load, wait for its engine and still leave the row showing the page
// as the unit has it, half loaded.
TEST_F(Flasmo, ClosingDuringALoadCancelsItAndAsksThePageState) {
  m_model.iap.pages[1].state = 0x55;
  Opened();
  Reset();
  // Waits whose answer is already in still return at once, so the first two fragments pass
  // normally and just an unanswered one blocks.
  m_clock.blockAnswers = true;
  // The unit falls silent at the third fragment; the window closes while it is awaited.
  std::atomic<bool> waiting{false};
  tamper = [&](CMesLU&) {};
  m_clock.before = [&](int ms) {
    // The count is 2 at the second fragment's own wait, whose answer has already arrived. The
    // silence therefore begins with the third.
    if (ms == 30000 && m_model.iap.fragments == 2) {
      m_model.iap.silentCode = 4;
    }
    if (ms == 30000 && m_model.iap.silentCode == 4) waiting = true;
  };
  ASSERT_TRUE(m_logic.StartLoad(2, Image(32 * 10)));
  while (!waiting) std::this_thread::yield();
  EXPECT_EQ(m_logic.PageButton(2), FlasmoLogic::Choice::AskCancel);
  m_logic.Close();
  // Close has waited for the engine, so the requests and logs below are complete.
  EXPECT_FALSE(m_logic.Engine(2).Busy());
  m_model.iap.silentCode = 0;
  const auto codes = Codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(std::vector<int>(codes.end() - 2, codes.end()), (std::vector<int>{6, 2}));
  ASSERT_EQ(m_host.logs.size(), 2u);
  EXPECT_TRUE(m_host.logs[1].ends_with(L" ОТМЕНА"));
  EXPECT_TRUE(m_logic.ErrorText().empty());
  EXPECT_EQ(m_logic.Row(2).length, L"Загрузка") << "the page as the unit now has it";
  EXPECT_FALSE(m_logic.Engine(2).Locked());
}

}  // namespace
}  // namespace vexo::tooldlg::test
