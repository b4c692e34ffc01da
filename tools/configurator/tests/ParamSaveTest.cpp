/*
 * Drives CParamSave without a unit: an image is built in memory, the send callback records what
 * would go out, and the tests hand in answers or elapsed time. Start() runs the checks, asks the
 * question and sends the first command; from then on OnWriteAnswer(), OnReadAnswer() and Tick()
 * move the save along. Blocks go out one at a time, and command 2 follows once the last block is
 * confirmed. SaveWrites() on the image tells whether changes are still pending, so it must become
 * empty at success and stay filled at failure.
 */
#include "tools/configurator/ParamSave.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Keeps warnings, notices and questions in one list, so a test compares their order as well as
// their numbers.
struct Ui final : ISaveUi {
  void Warn(std::uint32_t t) override { said.push_back("warn " + std::to_string(t)); }
  void Inform(std::uint32_t t) override { said.push_back("info " + std::to_string(t)); }
  bool Ask(std::uint32_t t) override {
    said.push_back("ask " + std::to_string(t));
    return yes;
  }
  std::vector<std::string> said;
  bool yes = true;
};

struct Sent {
  std::uint8_t command;
  std::uint16_t address;
};

// A unit's image as read, with one byte changed in each of the given places.
CParamImage ReadImage(std::initializer_list<std::size_t> changes, std::uint8_t type = 6) {
  CParamImage image;
  std::vector<std::uint8_t> ident(17, 0);
  ident[0] = type;
  ident[10] = 1;
  image.TakeIdentification(ident);
  std::vector<std::uint8_t> zeros(2048, 0);
  image.SetParamByte(0, zeros);
  image.TakeOwnNetwork();
  // With no changes given, SaveWrites() has nothing to send. The 0x77 differs from the zeros read
  // before, so each place listed here makes the block around it pending.
  for (const std::size_t at : changes) {
    const std::uint8_t v = 0x77;
    image.SetParamByte(at, std::span(&v, 1));
  }
  return image;
}

// Header of a write's answer, address low byte first: 1472 is 0x05C0 and gives C0 05. The fourth
// byte is 1 here and 0 in a read answer.
std::vector<std::uint8_t> WriteAnswer(std::uint16_t address, std::uint8_t count) {
  return {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), count, 1};
}

TEST(ParamSave, ChecksRefuseBeforeTheQuestion) {
  struct Case {
    const char* name;
    SaveFlags flags;
    std::function<void(CParamImage&)> set;
    std::vector<std::string> said;
  };
  auto byte = [](std::size_t at, std::uint8_t v) {
    return [at, v](CParamImage& i) { i.SetParamByte(at, std::span(&v, 1)); };
  };
  // A case ending in "ask 110" passed the checks and was confirmed. The others stop at their
  // warning, before the question.
  const Case cases[] = {
      {"default key without a new one", {true, false}, {}, {"warn 109"}},
      {"default key with a new one", {true, true}, {}, {"ask 110"}},
      {"no time zone", {}, [](CParamImage& i) { i.m_timeService = true; i.SetParamByte(1053, std::vector<std::uint8_t>{50}); }, {"warn 1079"}},
      {"static only without directions",
       {},
       [](CParamImage& i) {
         i.SetParamByte(1051, std::vector<std::uint8_t>{1});
         // The four direction records lie 32 bytes apart from 1536, and 0xFF in the first byte
         // marks one as empty. In the next case they keep their zeros and count as directions, so
         // the warning becomes a notice.
         for (int r = 0; r < 4; ++r) i.SetParamByte(1536 + 32 * r, std::vector<std::uint8_t>{0xFF});
       },
       {"warn 1074"}},
      {"static only with a direction", {}, byte(1051, 1), {"info 1075", "ask 110"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image = ReadImage({});
    if (c.set) c.set(image);
    Ui ui;
    std::vector<Sent> sent;
    CParamSave save(image, [&](std::uint8_t cmd, std::span<const std::uint8_t>) { sent.push_back({cmd, 0}); });
    save.Start(c.flags, ui, 5, 2000ms);
    EXPECT_EQ(ui.said, c.said);
    // The image has no changes, so what a confirmed save sends here is the store command alone.
    EXPECT_EQ(sent.empty(), c.said.back() != "ask 110");
  }
}

TEST(ParamSave, EachWriteWaitsForItsAnswerAndCommandTwoComesLast) {
  // 1030 lies in the 64-byte block at 1024, 1500 in the one at 1472, and 260 in the 32-byte block
  // at 256. The block at 256 goes last although its address is the lowest.
  CParamImage image = ReadImage({1030, 1500, 260});
  Ui ui;
  std::vector<Sent> sent;
  CParamSave save(image, [&](std::uint8_t cmd, std::span<const std::uint8_t> d) {
    // Data shorter than an address is recorded as address 0, which keeps the callback from reading
    // past the end.
    sent.push_back({cmd, d.size() >= 2 ? static_cast<std::uint16_t>(d[0] | (d[1] << 8)) : std::uint16_t(0)});
  });
  ASSERT_TRUE(save.Start({}, ui, 5, 2000ms));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].address, 1024);
  save.OnWriteAnswer(WriteAnswer(1472, 64));  // not the write in flight
  EXPECT_EQ(sent.size(), 1u);
  save.OnWriteAnswer(WriteAnswer(1024, 64));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].address, 1472);
  save.OnWriteAnswer(WriteAnswer(1472, 64));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].address, 256);
  EXPECT_FALSE(image.SaveWrites().empty());  // not saved before the unit has it all
  save.OnWriteAnswer(WriteAnswer(256, 32));
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3].command, 2);
  EXPECT_EQ(save.GetState(), CParamSave::State::kDone);
  EXPECT_TRUE(image.SaveWrites().empty());
}

TEST(ParamSave, AnUnansweredWriteGoesAgainThenTheSaveFails) {
  CParamImage image = ReadImage({1030});
  Ui ui;
  int writes = 0, stores = 0;
  CParamSave save(image, [&](std::uint8_t cmd, std::span<const std::uint8_t>) { (cmd == 1 ? writes : stores)++; });
  // The 3 counts sends, not repeats: the first write and two more, then failure when the third
  // wait of 2000 ms runs out.
  ASSERT_TRUE(save.Start({}, ui, 3, 2000ms));
  save.Tick(1999ms);
  EXPECT_EQ(writes, 1);
  save.Tick(1ms);
  EXPECT_EQ(writes, 2);
  save.Tick(2000ms);
  EXPECT_EQ(writes, 3);
  save.Tick(2000ms);
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(save.GetState(), CParamSave::State::kFailed);
  EXPECT_EQ(stores, 0);
  // The change stays pending after a failure, so another save would still find it.
  EXPECT_FALSE(image.SaveWrites().empty());
}

// The read answer of a block: its header and the bytes.
std::vector<std::uint8_t> ReadAnswer(const CParamImage& image, std::uint16_t address, std::uint8_t count,
                                     std::size_t wrongAt = SIZE_MAX) {
  std::vector<std::uint8_t> d{static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), count, 0};
  // The XOR flips the lowest bit of the byte at wrongAt. SIZE_MAX equals no index, so by default
  // the answer matches the image.
  for (std::size_t i = 0; i < count; ++i) d.push_back(static_cast<std::uint8_t>(image.Byte(address + i) ^ (i == wrongAt)));
  return d;
}

TEST(ParamSave, ASerialLineReadsEachWriteBackBeforeTheStore) {
  struct Case {
    const char* name;
    bool readBack;
    std::vector<std::size_t> wrong;  // per read answer: the byte that differs, or none
    std::vector<std::string> sent;
    CParamSave::State state;
  };
  const std::size_t ok = SIZE_MAX;
  const Case cases[] = {
      {"both blocks read back as written", true, {ok, ok}, {"w1024", "r1024", "w256", "r256", "store"}, CParamSave::State::kDone},
      {"a block read back wrong is written again", true, {5, ok, ok},
       {"w1024", "r1024", "w1024", "r1024", "w256", "r256", "store"}, CParamSave::State::kDone},
      {"read back wrong as often as the link tries", true, {5, 5, 5}, {"w1024", "r1024", "w1024", "r1024", "w1024", "r1024"},
       CParamSave::State::kFailed},
      {"a network link takes no read as confirmation", false, {ok}, {"w1024"}, CParamSave::State::kWriting},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image = ReadImage({1030, 260});
    Ui ui;
    std::vector<std::string> sent;
    CParamSave save(image, [&](std::uint8_t cmd, std::span<const std::uint8_t> d) {
      // Command 2 is sorted out first because d[3] is read for block commands only. There a
      // nonzero byte means write and 0 means read.
      if (cmd == 2) return sent.push_back("store");
      sent.push_back((d[3] ? "w" : "r") + std::to_string(d[0] | (d[1] << 8)));
    });
    save.SetReadBack(c.readBack);
    ASSERT_TRUE(save.Start({}, ui, 3, 2000ms));
    for (const std::size_t wrong : c.wrong) {
      // The read request follows its write at once, with no write answer needed, so the last entry
      // sent tells which block the answer must carry.
      const bool descriptor = sent.back() == "r256";
      save.OnReadAnswer(ReadAnswer(image, descriptor ? 256 : 1024, descriptor ? 32 : 64, wrong));
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(save.GetState(), c.state);
    EXPECT_EQ(image.SaveWrites().empty(), c.state == CParamSave::State::kDone);
  }
}

TEST(ParamSave, NothingChangedSendsOnlyTheStoreCommand) {
  CParamImage image = ReadImage({});
  Ui ui;
  std::vector<std::uint8_t> commands;
  CParamSave save(image, [&](std::uint8_t cmd, std::span<const std::uint8_t>) { commands.push_back(cmd); });
  ASSERT_TRUE(save.Start({}, ui, 5, 2000ms));
  EXPECT_EQ(commands, std::vector<std::uint8_t>{2});
  // The same object is started again after a finished save. A refused question makes Start()
  // return false and sends nothing, not even the store command.
  ui.yes = false;
  commands.clear();
  EXPECT_FALSE(save.Start({}, ui, 5, 2000ms));
  EXPECT_TRUE(commands.empty());
}

}  // namespace
