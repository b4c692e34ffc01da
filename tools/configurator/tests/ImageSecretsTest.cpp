// The unit's key and the PPPoE, WiFi and MQTT passwords in the image never reach the packet log.
#include "tools/configurator/ImageSecrets.h"

#include <vector>

#include <gtest/gtest.h>

#include "common/link/v7/PackV7.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

// A plain service frame of command 1: answer (read) or request (write) of the block.
std::vector<std::uint8_t> Block(bool request, std::uint16_t address, std::uint8_t count,
                                std::size_t carried) {
  // The block data opens with four bytes: address low, address high, count and operation, 0 for a
  // read and 1 for a write. The address 1024 = 0x0400 goes out as 00 04.
  CPackV7 frame;
  std::vector<std::uint8_t> data{static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                 count, static_cast<std::uint8_t>(request ? 1 : 0)};
  // carried may differ from count on purpose, so a case can build a cut answer or a write with
  // filler behind its block.
  for (std::size_t i = 0; i < carried; ++i) data.push_back(0xA0);
  frame.SetServiceData(1, data);
  // SetServiceData leaves the command byte in its request form. An answer carries the bare command
  // number, so the first byte after the header is overwritten.
  if (!request) frame.m_frame[kHeaderSizeV7] = 0x01;
  return {frame.m_frame.begin(), frame.m_frame.begin() + frame.m_len};
}

TEST(ImageSecrets, BlocksOverTheKeyOrPasswordAreMasked) {
  // Declared before the log and therefore destroyed after it, so the folder outlives the log that
  // uses it.
  vexo::test::TempDir dir;
  CPortLog log(dir.Path());
  AddImageSecrets(log);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
    std::size_t first, count;  // masked frame bytes; count 0: none
  };
  // The first masked byte is 18, where the block's bytes start in the frame, plus the offset into
  // the block. The key lies at 1024 + 11 = 1035 and has 16 bytes. The cut answer carries 20 bytes,
  // so 20 - 11 = 9 are masked. The write at 1004 announces 32 bytes, up to 1035, but carries 64,
  // so all 16 key bytes are in it, from 1035 - 1004 = 31 on.
  const Case cases[] = {
      {"read answer of 1024..1151", Block(false, 1024, 128, 128), 18 + 11, 16},
      {"write of 1024..1087", Block(true, 1024, 64, 64), 18 + 11, 16},
      {"a read request carries nothing", Block(true, 1024, 128, 0), 0, 0},
      {"read answer of 1280..1407", Block(false, 1280, 128, 128), 18 + 64, 32},
      {"write of 1344 carries the password first", Block(true, 1344, 64, 64), 18, 32},
      {"a cut answer masks what it carries", Block(false, 1024, 128, 20), 18 + 11, 9},
      {"the 32-byte write's filler is image too", Block(true, 1004, 32, 64), 18 + 31, 16},
      {"a block beside them", Block(false, 1152, 128, 128), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring line = log.Masked(c.frame, c.frame.size());
    // SIZE_MAX lets the first masked index win the std::min below.
    std::size_t masked = 0, firstMasked = SIZE_MAX;
    for (std::size_t i = 0; i < c.frame.size(); ++i) {
      // The log line spends three characters on a byte, a blank and two digits, so byte i starts
      // at 3 * i.
      if (line.substr(3 * i, 3) != L" **") continue;
      ++masked;
      firstMasked = std::min(firstMasked, i);
    }
    EXPECT_EQ(masked, c.count);
    if (c.count != 0) {
      EXPECT_EQ(firstMasked, c.first);
    }
  }
}

// A frame's bytes as the packet log gets them.
std::wstring Logged(CPortLog& log, bool answer, const std::vector<std::uint8_t>& data) {
  CPackV7 f;
  EXPECT_TRUE(f.SetServiceData(1, data));
  if (answer) f.m_frame[kHeaderSizeV7] = 0x01;
  return log.Masked(std::span(f.m_frame.data(), static_cast<std::size_t>(f.m_len)),
                    static_cast<std::size_t>(f.m_len));
}

TEST(ImageSecrets, WiFiAndMqttPasswordsAreMaskedInReadsAndWritesAlone) {
  vexo::test::TempDir dir;
  CPortLog log(dir.Path());
  AddImageSecrets(log);
  struct Case {
    const char* name;
    std::uint8_t command;
    std::uint16_t address;
    std::uint8_t op;
    std::size_t masked;      // bytes of the block
    std::size_t maskedFrom;  // from the block's start
  };
  // The passwords are 32 bytes each: the outside one at 1792 + 32 = 1824, the own one at 1856 + 32
  // = 1888, the MQTT one at 1472. The read of 1792..1919 meets the first two as separate runs,
  // which makes 64 masked bytes.
  const Case cases[] = {{"read answer of 1792: the outside and the own password", 1, 1792, 0, 64, 32},
                        {"write of 1792: the outside password", 0x81, 1792, 1, 32, 32},
                        {"write of 1856: the own password", 0x81, 1856, 1, 32, 32},
                        {"write of 1472: the MQTT password", 0x81, 1472, 1, 32, 0},
                        {"read answer of 1408: the MQTT password", 1, 1408, 0, 32, 64},
                        {"read answer of 1152: nothing", 1, 1152, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t count = c.op == 0 ? 128 : 64;
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(c.address),
                                   static_cast<std::uint8_t>(c.address >> 8),
                                   static_cast<std::uint8_t>(count), c.op};
    for (std::size_t i = 0; i < count; ++i) data.push_back(0x41);
    const std::wstring line = Logged(log, c.command == 1, data);
    std::size_t stars = 0;
    // The search goes on two characters further, so a masked pair is counted once.
    for (std::size_t at = line.find(L"**"); at != std::wstring::npos; at = line.find(L"**", at + 2)) ++stars;
    EXPECT_EQ(stars, c.masked) << vexo::ToUtf8(line);
    // The header stays readable, and the masked run starts where the password does.
    const std::wstring head = line.substr(0, (kHeaderSizeV7 + 5 + c.maskedFrom) * 3);
    // Five bytes stand between the header and the block: the command, two address bytes, the count
    // and the operation. A star before maskedFrom would mean that readable data got hidden.
    EXPECT_EQ(head.find(L"**"), std::wstring::npos) << vexo::ToUtf8(line);
  }
}

}  // namespace
