/*
 * Checks that PutFrame logs the bodies of certain message kinds as stars while the rest of the
 * frame stays readable. The tests build messages with CDispMsg, pack them into a CPackDisp and
 * hand it to LoggedBytes, which logs the frame and returns the text after the fixed head. Each
 * byte takes three characters, masked or not, so the tests find their fields at multiples of
 * three.
 */
#include "common/link/log/RemLog.h"

#include "common/link/disp/PackDisp.h"
#include "common/link/testsupport/LogTestSupport.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

using namespace logtest;

class RemLogFrameTest : public LogFolder {};

std::string Stars(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "** ";
  return s;
}

// The packet line of one frame, logged through PutFrame, without its head.
std::string LoggedBytes(const std::filesystem::path& dir, const CPackDisp& frame) {
  {
    CRemLog log(dir);
    log.SetClock(FixedTime);
    log.PutFrame(CRemLog::kReceived, 0x0A000005, 80, frame);
    WriteOut(log);
  }
  // Removing the file after reading lets the next call start again with an R0000001.Log that holds
  // a single line.
  const auto path = dir / "LogZarvoRmt" / "R0000001.Log";
  const std::string line = ReadFile(path);
  std::filesystem::remove(path);
  const std::string head = " 010.000.000.005:00080 05.03.2024 07:08.09<";
  EXPECT_TRUE(line.starts_with(head)) << line;
  return line.substr(head.size());
}

TEST_F(RemLogFrameTest, BodiesOfSecretMessagesAreMasked) {
  std::filesystem::create_directory(m_dir / "LogZarvoRmt");
  struct Case {
    const char* name;
    CDispMsg message;
    std::string body;  // the message as logged, after the frame's header
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, auto make, std::string body) {
    Case c{name, {}, std::move(body)};
    EXPECT_TRUE(make(c.message));
    cases.push_back(std::move(c));
  };
  add(
      "keep-alive, no body", [](CDispMsg& m) { return m.MakeWorking(); }, "03 00 31 ");
  // The number comes out low byte first, 0D 0C 0B 0A, which shows that this kind's body is not
  // masked.
  add(
      "group fault request, shown", [](CDispMsg& m) { return m.MakeGroupErrReq(0x0A0B0C0D); },
      "07 00 0B 0D 0C 0B 0A ");
  // The first two bytes are the message's length, low byte first and counting themselves: 6 is two
  // length bytes, the kind 0x34 and three masked bytes. Length and kind stay visible for secret
  // messages too.
  add(
      "change of user",
      [](CDispMsg& m) {
        return m.MakeChangeUser(std::vector<std::uint8_t>{0xAA, 0xBB});
      },
      "06 00 34 " + Stars(3));
  add(
      "structure part", [](CDispMsg& m) { return m.MakeStructPart(1, L"k"); }, "08 00 47 " + Stars(5));
  add(
      "long text part", [](CDispMsg& m) { return m.MakeLongTextPart(2, L"p"); }, "08 00 43 " + Stars(5));
  add(
      "configuration part",
      [](CDispMsg& m) {
        return m.MakeConfigPart({3, 4, L"c"});
      },
      "0A 00 1E " + Stars(7));
  // 0x7B is 123: three readable bytes and the 120 masked ones summed here.
  add(
      "voice", [](CDispMsg& m) { return m.MakeVoice(7, 1, std::vector<std::uint8_t>{0x55}, 0, {}); },
      "7B 00 38 " + Stars(4 + 1 + 1 + 97 + 1 + 16));
  add(
      "lift-unit data",
      [](CDispMsg& m) {
        const std::uint8_t v7[] = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x61, 0x62};
        return m.MakeV7Data(9, v7);
      },
      "0D 00 54 " + Stars(4 + 1 + 1 + 2 + 2));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPackDisp frame;
    ASSERT_TRUE(frame.AddMes(c.message));
    const std::string logged = LoggedBytes(m_dir, frame);
    // Header (length, sequence, trailer count) and the CRC stay readable.
    ASSERT_GE(logged.size(), 12u + c.body.size() + 6u);
    EXPECT_EQ(logged.substr(12, c.body.size()), c.body);
    EXPECT_EQ(logged.size(), 12u + c.body.size() + 7u);  // two CRC bytes and the line's end
  }
}

TEST_F(RemLogFrameTest, ShownMessagesBesideSecretOnesAndTheTrailerStayReadable) {
  std::filesystem::create_directory(m_dir / "LogZarvoRmt");
  CPackDisp frame;
  CDispMsg m;
  ASSERT_TRUE(m.MakeChangeUser(std::vector<std::uint8_t>{0xAA}));
  ASSERT_TRUE(frame.AddMes(m));
  ASSERT_TRUE(m.MakeGroupErrReq(0x01020304));
  ASSERT_TRUE(frame.AddMes(m));
  // Acknowledged sequence numbers that happen to read as a change-of-user message.
  const std::uint8_t acks[] = {0x04, 0x00, 0x34, 0x07};
  // Code that walked past the last message would take these bytes for length 4, kind 0x34 and one
  // body byte, and would mask the 07.
  ASSERT_TRUE(frame.AddTrailer(acks));
  // The CRC is computed over the real frame, so the logged one must belong to the unmasked bytes.
  const auto crc = CPackDisp::Crc16(frame);
  const std::string logged = LoggedBytes(m_dir, frame);
  EXPECT_EQ(logged.substr(0, 12), "14 00 00 14 ");  // L = 4 + 5 + 7 + 4
  EXPECT_EQ(logged.substr(12),
            "05 00 34 ** ** 07 00 0B 04 03 02 01 04 00 34 07 " +
                std::string(vexo::ToUtf8(vexo::Format(L"%02X %02X ", crc.first, crc.second))) + "\n");
}

}  // namespace
