/*
 * Runs RamzelLogic's check, save and load of a unit's 64 NVRAM bytes against a simulated unit,
 * with a fake clock and a recording host. Requests leave through the fixture's Send, which packs
 * them as for the real slot, lets the model answer each message and hands the answer to OnAnswer
 * before it returns. A wait therefore finds its event set already, or counts as timed out, and no
 * test spends real time. Most tests first call Checked, which identifies the unit and clears the
 * records, then run one action and compare requests, waits, host calls, file and model memory.
 */
#include "console/lifttools/tooldlg/RamzelLogic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/link/lu/NvramRequest.h"
#include "console/lifttools/tooldlg/UnitAnswers.h"
#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "platform/files/AtomicFile.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::tooldlg::test {
namespace {

// Every wait returns at once: set or timed out. A test may act before a wait is decided.
class StepClock : public LinkClock {
 public:
  // The timeout is recorded first and the hook runs before IsSet is read, so an event set from
  // inside the hook still counts as a wait that succeeded. Nothing here resets the event.
  bool Wait(Event& event, std::chrono::milliseconds timeout) override {
    waits.push_back(static_cast<int>(timeout.count()));
    if (before) before(static_cast<int>(timeout.count()));
    return event.IsSet();
  }
  std::vector<int> waits;
  std::function<void(int)> before;
};

// Keeps each call in order so that a test can compare whole vectors after the action. Every
// question gets the same answer, yes, and onProgress runs after its text is recorded, which lets a
// test step in at a chosen word.
class Host : public RamzelLogic::IHost {
 public:
  void Progress(const std::wstring& text) override {
    progress.push_back(text);
    if (onProgress) onProgress(text);
  }
  bool Ask(const std::wstring& q) override {
    questions.push_back(q);
    return yes;
  }
  void Error(const std::wstring& text) override { errors.push_back(text); }
  void Log(const std::wstring& line) override { logs.push_back(line); }
  void Ended(RamzelLogic::Action action, bool ok, bool cancelled) override {
    ended.push_back({action, ok, cancelled});
  }
  struct End {
    RamzelLogic::Action action;
    bool ok, cancelled;
    // The defaulted comparison lets a test check action, result and cancellation at once, and also
    // that Ended came exactly once.
    bool operator==(const End&) const = default;
  };
  bool yes = true;
  std::function<void(const std::wstring&)> onProgress;
  std::vector<std::wstring> progress, questions, errors, logs;
  std::vector<End> ended;
};

// Lift 40's unit is the simulated one: each request leaves through the lift's slot and the
// model's answer comes straight back, as the registry would hand it on.
class Ramzel : public ::testing::Test {
 public:
  // Each test gets a directory under its own name, emptied first, so a file left by an earlier run
  // cannot make a save look successful.
  Ramzel() {
    m_dir = std::filesystem::path(VEXO_BINARY_DIR) / "ramzel-test" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  // The answer goes back inside the send itself, so OnAnswer runs before the logic starts to wait.
  // A refused slot returns false before anything is recorded; a silent model returns no answer,
  // yet its request still counts in sent.
  bool Send(const UnitRequest& r) {
    if (!SendToUnit(m_unit.lift, RamzelLogic::kHeader, std::span(&r, 1))) return false;
    const CPackLU& packet = m_unit.net.sent.back();
    EXPECT_EQ(packet.m_words[1] & 0xFF, 16);
    std::size_t at = 1;
    CMesLU mes;
    while (packet.MesAt(at, mes)) {
      sent.push_back(mes);
      auto answer = m_model.Answer(mes);
      // tamper changes the answer on its way back, after the model has acted on the request, so
      // the model's memory is not affected by it.
      if (answer && tamper) tamper(*answer);
      if (answer) m_logic.OnAnswer(*answer);
    }
    return true;
  }
  // The NVRAM requests sent, as their four payload values.
  std::vector<NvramRequest::Payload> NvramSent() const {
    std::vector<NvramRequest::Payload> out;
    for (const CMesLU& m : sent)
      if (m.Kind() == 58 && m.Subkind() == 15)
        out.push_back({m.DataAt(0), m.DataAt(1), m.DataAt(2), m.DataAt(3)});
    return out;
  }
  // Join comes before any comparison, because the records are complete only once the action has
  // ended. The ASSERT leaves just this helper when it fails, not the calling test.
  void Run(RamzelLogic::Action action, const std::filesystem::path& path = {}) {
    ASSERT_TRUE(m_logic.Start(action, path));
    m_logic.Join();
  }
  // Brings the logic to the state after a successful check and then drops what the check recorded,
  // so later counts cover the tested action alone. Assigning a new Host keeps the object's
  // address, which m_logic still uses, and also resets yes and onProgress.
  void Checked() {
    Run(RamzelLogic::kCheck);
    ASSERT_EQ(m_host.ended, (std::vector<Host::End>{{RamzelLogic::kCheck, true, false}}));
    sent.clear();
    m_clock.waits.clear();
    m_host = Host();
  }
  std::string Image() const { return {m_model.nvram.begin(), m_model.nvram.end()}; }

  UnitLift m_unit;
  peers::UnitModel m_model{peers::UnitIdentity{.type = 2, .variant = 14}};
  StepClock m_clock;
  Host m_host;
  std::vector<CMesLU> sent;
  std::function<void(CMesLU&)> tamper;
  std::filesystem::path m_dir;
  // Declared last so that it is built after the lift, host and clock it is given, and destroyed
  // before them and before the members Send touches.
  RamzelLogic m_logic{m_unit.lift, m_host, m_clock, [this](const UnitRequest& r) { return Send(r); }};
};

TEST_F(Ramzel, TheCheckReadsWordsZeroAndEightOfAUnitWithNvramWords) {
  // Word w covers bytes 2w and 2w+1, so byte 17 is the high byte of word 8. With 0x12 there the
  // table must count as not active.
  m_model.nvram[17] = 0x12;
  Checked();
  EXPECT_EQ(m_logic.Word0(), 0x030C);
  EXPECT_EQ(m_logic.VersionText(), L"1.2.3");
  EXPECT_FALSE(m_logic.UnitTableActive());
  EXPECT_EQ(m_unit.lift.Type, 2);
  EXPECT_EQ(m_unit.lift.CDev::Model, 14);
  // The name joins subnet 3, UM 2, slot 1 and address 5, padded to 5, 3, 2 and 3 digits; the
  // extension adds type 02, variant 14 and version 1.2.3 without its dots.
  EXPECT_EQ(m_logic.FileName(), L"00003_002_01_005.N0214123");
}

TEST_F(Ramzel, TheCheckGivesUpOnAUnitWithoutNvramWords) {
  m_model.identity.capabilities = 0;
  Run(RamzelLogic::kCheck);
  EXPECT_EQ(m_host.errors, std::vector<std::wstring>{L"Устройство не отвечает"});
  EXPECT_EQ(m_host.ended, (std::vector<Host::End>{{RamzelLogic::kCheck, false, false}}));
  // Five messages and five waits of 2000 ms: the check gives up after ten seconds of counted time,
  // and reports a failure rather than a cancellation.
  EXPECT_EQ(sent.size(), 5u);
  EXPECT_EQ(m_clock.waits, std::vector<int>(5, 2000));
}

TEST_F(Ramzel, FileNamesByAddressOrByNumber) {
  Checked();
  CLift& lift = m_unit.lift;
  struct Case {
    const char* name;
    int subnet, um, slot, addr, idPro;
    std::wstring want;
  };
  // A number in IDPro wins over the address: 77 gives 00077 although address 7 is set. With Addr 0
  // the number form is used even when the number is 0, hence 00000.
  const Case cases[] = {
      {"by address", 12, 3, 1, 7, 0, L"00012_003_01_007.N0214123"},
      {"by number", 12, 3, 1, 7, 77, L"00077.N0214123"},
      {"no unit address", 12, 3, 1, 0, 0, L"00000.N0214123"},
  };
  // The fields change after the check, so FileName must read the lift anew at each call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lift.SubNet = c.subnet;
    lift.UM = c.um;
    lift.CLiftB::Slot = c.slot;
    lift.Addr = c.addr;
    lift.IDPro = c.idPro;
    EXPECT_EQ(m_logic.FileName(), c.want);
  }
  // The filter stops before the version digits, so images of other versions for the same type and
  // variant are offered too; the load then asks about them.
  EXPECT_EQ(m_logic.LoadFilter(), L"Образы NVRAM (*.N0214*)");
}

TEST_F(Ramzel, ASaveReadsThe32WordsIntoTheFileLowByteFirst) {
  Checked();
  const auto path = m_dir / "a.N0214123";
  Run(RamzelLogic::kSave, path);
  EXPECT_EQ(m_host.ended, (std::vector<Host::End>{{RamzelLogic::kSave, true, false}}));
  EXPECT_EQ(ReadWholeFile(path), Image());
  const auto requests = NvramSent();
  ASSERT_EQ(requests.size(), 32u);
  // The first payload value is the word's index, 0 to 31, and the other three stay 0 in a read.
  for (std::uint8_t w = 0; w < 32; ++w) EXPECT_EQ(requests[w], (NvramRequest::Payload{w, 0, 0, 0}));
  const std::wstring prefix = L"3:2:1:5 - выгрузка NVRAM в файл " + path.wstring();
  EXPECT_EQ(m_host.logs, (std::vector<std::wstring>{prefix + L" НАЧАЛО", prefix + L" КОНЕЦ"}));
  // Entry 0 is another text, so the text for word n, counted from 1, stands at index n.
  EXPECT_EQ(m_host.progress.at(1), L"Выгрузка 1/32");
  EXPECT_EQ(m_host.progress.at(32), L"Выгрузка 32/32");
}

// Waits that end without the word: each leaves the old file as it was.
TEST_F(Ramzel, UnansweredMarkedPausedAndCancelledSaves) {
  Checked();
  struct Case {
    const char* name;
    std::function<void(Ramzel&)> arrange;
    std::size_t sends;  // NVRAM requests in all
    std::vector<std::wstring> errors;
    bool cancelled;
  };
  // Five sends are the limit for one word. An answer that cannot be decoded ends the save at once
  // and without an error text, and a cancelled save also shows none.
  const Case cases[] = {
      {"silent: five sends of 30 s",
       [](Ramzel& t) { t.m_model.knobs.silent = true; },
       5,
       {L"Нет ответа на запрос слова 1"},
       false},
      {"an undecodable answer fails silently",
       [](Ramzel& t) { t.tamper = [](CMesLU& a) {
                         // Kind and subkind still fit, but three payload bytes are too few to
                         // decode, so the failure comes from the content and not from a missing
                         // answer.
                         a = Answer(26, 15, {0, 0, 0});
                       }; },
       1,
       {},
       false},
      {"a pause holds a send at no try",
       [](Ramzel& t) {
         t.m_model.knobs.silent = true;
         // The argument paused = true both reports the pause and remembers it, so later 30 s waits
         // leave the slot alone. The first send falls into the pause and is not counted; the 180 s
         // wait ends it, and five counted sends follow, six in all.
         t.m_clock.before = [&t, paused = false](int ms) mutable {
           if (ms == 30000 && !paused) t.m_logic.OnSlotPause(paused = true);
           if (ms == 180000) t.m_logic.OnSlotPause(false);
         };
       },
       6,
       {L"Нет ответа на запрос слова 1"},
       false},
      {"cancelled at word 3",
       [](Ramzel& t) {
         // Cancel is called from within the progress callback, so it must work while the save is
         // running. Three requests go out and the fourth does not.
         t.m_host.onProgress = [&t](const std::wstring& p) {
           if (p == L"Выгрузка 3/32") t.m_logic.Cancel();
         };
       },
       3,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check is not repeated, so everything a case may have changed is put back before arrange
    // runs. A tamper or clock hook left from the previous case would alter this one.
    m_model = peers::UnitModel(peers::UnitIdentity{.type = 2, .variant = 14});
    m_host = Host();
    tamper = nullptr;
    m_clock.before = nullptr;
    m_clock.waits.clear();
    sent.clear();
    c.arrange(*this);
    const auto path = m_dir / "old.N0214123";
    // The old content shows whether the target was touched: a save that fails must leave it whole,
    // not shortened or empty.
    ASSERT_TRUE(WriteFileAtomically(path, "old"));
    Run(RamzelLogic::kSave, path);
    EXPECT_EQ(NvramSent().size(), c.sends);
    EXPECT_EQ(m_host.errors, c.errors);
    EXPECT_EQ(m_host.ended, (std::vector<Host::End>{{RamzelLogic::kSave, false, c.cancelled}}));
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(m_host.logs.back().ends_with(L" ОТМЕНА"), c.cancelled);
    if (c.sends == 6) EXPECT_EQ(std::count(m_clock.waits.begin(), m_clock.waits.end(), 180000), 1);
  }
}

TEST_F(Ramzel, AMarkedAnswerSendsAgainAndTheNextRequestStartsClear) {
  Checked();
  int answers = 0;
  // Only the first answer is marked, with bit 0x20 in its last byte. The bytes are copied out,
  // changed and set back as a whole.
  tamper = [&answers](CMesLU& a) {
    if (answers++ != 0) return;
    std::vector<std::uint8_t> raw(a.Raw().begin(), a.Raw().end());
    raw.back() |= 0x20;
    a.SetRaw(raw);
  };
  const auto path = m_dir / "b.N0214123";
  Run(RamzelLogic::kSave, path);
  EXPECT_EQ(m_host.ended, (std::vector<Host::End>{{RamzelLogic::kSave, true, false}}));
  const auto requests = NvramSent();
  // 32 words and one repeat make 33. A mark that outlived its request would cause further repeats
  // and a higher count.
  ASSERT_EQ(requests.size(), 33u);
  EXPECT_EQ(requests[0], requests[1]);
  EXPECT_EQ(ReadWholeFile(path), Image());
}

TEST_F(Ramzel, LoadsWriteEveryByteButSeventeenThenSeventeen) {
  Checked();
  struct Case {
    const char* name;
    std::function<void(std::string&)> edit;
    bool yes;
    std::vector<std::wstring> questions, errors;
    bool writes;
  };
  const std::wstring version =
      L"Версии микропрограмм в файле и в блоке не соответсвуют, все равно загрузить ?";
  const std::wstring inactive = L"Образ NVRAM в файле не активен, все равно загрузить ?";
  // Either version byte, 0 or 1, raises the version question, and a zero in byte 17 raises the
  // other one. A size error comes without a question. Answering No ends the load as failed but not
  // as cancelled.
  const Case cases[] = {
      {"the unit's own image", [](std::string& f) { f[5] = 'x'; }, false, {}, {}, true},
      {"another version, No", [](std::string& f) { f[0] = 1; }, false, {version}, {}, false},
      {"another version, Yes", [](std::string& f) { f[1] = 9; }, true, {version}, {}, true},
      {"inactive image, No", [](std::string& f) { f[17] = 0; }, false, {inactive}, {}, false},
      {"inactive image, Yes", [](std::string& f) { f[17] = 0; }, true, {inactive}, {}, true},
      {"65 bytes",
       [](std::string& f) { f.push_back(1); },
       true,
       {},
       {L"Размер файла NVRAM должен быть 64 байта"},
       false},
      {"1 byte", [](std::string& f) { f.resize(1); }, true, {}, {L"Ошибка при чтении файла "}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_model = peers::UnitModel(peers::UnitIdentity{.type = 2, .variant = 14});
    const std::string before = Image();
    m_host = Host();
    m_host.yes = c.yes;
    sent.clear();
    std::string file = before;
    // Flipping one bit in every byte makes the file differ from the unit everywhere, so a byte
    // that was not written shows up in the final comparison. Bytes 0, 1 and 17 are put back so
    // that only the case's own edit can raise a question.
    for (char& b : file) b = static_cast<char>(b ^ 0x40);
    file[0] = before[0], file[1] = before[1], file[17] = before[17];
    c.edit(file);
    const auto path = m_dir / "in.N0214123";
    ASSERT_TRUE(WriteFileAtomically(path, file));
    Run(RamzelLogic::kLoad, path);
    EXPECT_EQ(m_host.questions, c.questions);
    std::vector<std::wstring> errors = c.errors;
    // An expected text that ends in a space is a prefix: the path is known only here and is added
    // to it.
    if (!errors.empty() && errors[0].ends_with(L' ')) errors[0] += path.wstring();
    EXPECT_EQ(m_host.errors, errors);
    EXPECT_EQ(m_host.ended, (std::vector<Host::End>{{RamzelLogic::kLoad, c.writes, false}}));
    const auto requests = NvramSent();
    if (!c.writes) {
      EXPECT_TRUE(requests.empty());
      EXPECT_EQ(Image(), before);
      continue;
    }
    EXPECT_EQ(Image(), file);
    ASSERT_EQ(requests.size(), 64u);
    for (std::size_t i = 0; i < 64; ++i) {
      // Request 16 writes byte 16, request 17 skips to byte 18, request 62 writes byte 63, and the
      // last one, 63, writes byte 17. The byte that decides whether the image is active thus
      // follows all others.
      const std::uint32_t k = i < 17 ? i : i < 63 ? i + 1 : 17;
      EXPECT_EQ(requests[i], NvramRequest::WriteByte(k, static_cast<std::uint8_t>(file[k]))) << i;
    }
    ASSERT_GE(m_host.progress.size(), 2u);
    // The second to last text names byte 17, which confirms the order on the display too; one more
    // text follows it.
    EXPECT_EQ(m_host.progress[m_host.progress.size() - 2], L"Загрузка 17");
    EXPECT_EQ(m_host.logs.size(), 2u);
  }
}

}  // namespace
}  // namespace vexo::tooldlg::test
