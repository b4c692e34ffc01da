/*
 * Checks the library format from both sides: what the writer produces must read back equal, the
 * stamp must have a fixed byte order, and damaged files must give the right status with an empty
 * table. The damaged files are made from one good file by changing a byte, cutting it short or
 * adding to it.
 */
#include "platform/resources/LangLib.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Status = vexo::LangLibFile::Status;

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The entries cover multi-byte UTF-8, a text of length zero and a number above 65535, which needs
// the high half of its field.
const vexo::StringTable kTable = {
    {34359, L"Программа запущена из нестандартной папки"}, {7, L""}, {70000, L"x"}};

TEST(LangLib, ReadsWhatItWrote) {
  const std::string file = vexo::WriteLangLib({5, 2, 0x1234, 0xABCD}, kTable);
  const auto got = vexo::ReadLangLib(Bytes(file));
  EXPECT_EQ(got.status, Status::kOk);
  EXPECT_EQ(got.version, (vexo::ModuleVersion{5, 2, 0x1234, 0xABCD}));
  EXPECT_EQ(got.table, kTable);
}

TEST(LangLib, StampIsLittleEndianAfterTheMark) {
  const std::string file = vexo::WriteLangLib({0x0102, 0x0304, 0x0506, 0x0708}, {});
  // With no entries the file is 4 bytes of mark, 8 of stamp and 4 of count.
  ASSERT_EQ(file.size(), 16u);
  EXPECT_EQ(file.substr(0, 12), std::string("VXRC\x02\x01\x04\x03\x06\x05\x08\x07", 12));
}

TEST(LangLib, BadFilesGiveNoTables) {
  const std::string good = vexo::WriteLangLib({5, 2, 0, 0}, {{33001, L"abc"}});
  // Offsets: mark 0-3, stamp 4-11, count 12-15, number 16-19, length 20-23, text 24-26.
  auto with = [&](std::size_t at, char byte) {
    std::string s = good;
    s[at] = byte;
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
    Status want;
  };
  // The good file ends in three text bytes, so a length of 4 is one too many. A count of two runs
  // out of bytes at the second number, while a count of zero leaves 11 bytes unread.
  const std::vector<Case> cases = {
      {"empty", "", Status::kNoStamp},
      {"another kind of file", with(0, 'M'), Status::kNoStamp},
      {"cut inside the stamp", good.substr(0, 9), Status::kNoStamp},
      {"cut before the count", good.substr(0, 12), Status::kBadTables},
      {"cut inside the length", good.substr(0, 22), Status::kBadTables},
      {"cut inside the text", good.substr(0, 26), Status::kBadTables},
      {"length past the end", with(20, 4), Status::kBadTables},
      {"huge length", with(23, '\x7f'), Status::kBadTables},
      {"count of two", with(12, 2), Status::kBadTables},
      {"count of none leaves bytes over", with(12, 0), Status::kBadTables},
      {"bytes after the tables", good + "z", Status::kBadTables},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = vexo::ReadLangLib(Bytes(c.bytes));
    EXPECT_EQ(got.status, c.want);
    EXPECT_TRUE(got.table.empty());
    // Damage behind the stamp must not cost the version, which the loader still compares.
    if (c.want == Status::kBadTables) {
      EXPECT_EQ(got.version, (vexo::ModuleVersion{5, 2, 0, 0}));
    }
  }
}

}  // namespace
