// The unit's key and the PPPoE password in the image never reach the packet log.
#include "tools/configurator/ImageSecrets.h"

#include <vector>

#include <gtest/gtest.h>

#include "common/link/v7/PackV7.h"
#include "platform/testsupport/TempDir.h"

namespace {

// A plain service frame of command 1: answer (read) or request (write) of the block.
std::vector<std::uint8_t> Block(bool request, std::uint16_t address, std::uint8_t count,
                                std::size_t carried) {
  CPackV7 frame;
  std::vector<std::uint8_t> data{static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                 count, static_cast<std::uint8_t>(request ? 1 : 0)};
  for (std::size_t i = 0; i < carried; ++i) data.push_back(0xA0);
  frame.SetServiceData(1, data);
  if (!request) frame.m_frame[kHeaderSizeV7] = 0x01;
  return {frame.m_frame.begin(), frame.m_frame.begin() + frame.m_len};
}

TEST(ImageSecrets, BlocksOverTheKeyOrPasswordAreMasked) {
  vexo::test::TempDir dir;
  CPortLog log(dir.Path());
  AddImageSecrets(log);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
    std::size_t first, count;  // masked frame bytes; count 0: none
  };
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
    std::size_t masked = 0, firstMasked = SIZE_MAX;
    for (std::size_t i = 0; i < c.frame.size(); ++i) {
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

}  // namespace
