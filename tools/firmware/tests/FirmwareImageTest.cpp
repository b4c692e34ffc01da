/*
 * Checks how a firmware file's closing descriptor is read. Image builds such a file in memory with
 * known field values and a matching CRC, and the FirmwareTrailer tests damage or vary it before
 * parsing. The FirmwareFile tests write the same bytes to a temporary file, read them back and run
 * the batch check, which throws ErrorXML for a bad file. Dates are compared as text, so the tests
 * that print one set the zone to UTC first.
 */
#include "tools/firmware/FirmwareImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Text.h"

namespace {

// A descriptor with every field set and its CRC, after `dataBytes` of filler.
std::vector<std::uint8_t> Image(std::size_t dataBytes, std::uint32_t create = 2208988800u,
                                const std::string& text = "LIFT") {
  std::vector<std::uint8_t> v(dataBytes + kTrailerBytes, 0x5A);
  std::uint8_t* d = v.data() + dataBytes;
  std::fill(d, d + kTrailerBytes, 0);
  d[0] = 'I', d[1] = 'F', d[2] = 'D';
  for (int i = 0; i < 4; ++i) d[8 + i] = static_cast<std::uint8_t>(create >> (8 * i));
  d[12] = 3, d[13] = 4, d[14] = 0x34, d[15] = 0x12, d[16] = 2, d[17] = 1, d[18] = 7;
  d[19] = 1, d[20] = 2, d[21] = 3, d[22] = 4, d[23] = 0x2A, d[24] = 9;
  for (std::size_t i = 0; i < text.size() && i < 8; ++i) d[36 + i] = static_cast<std::uint8_t>(text[i]);
  // The CRC covers descriptor bytes 0 to 59 and is stored low byte first in 60 to 63, so it has to
  // be computed after every field is set.
  const std::uint32_t crc = crc32(crc32(0L, Z_NULL, 0), d, 60);
  for (int i = 0; i < 4; ++i) d[60 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  return v;
}

class FirmwareFile : public ::testing::Test {
 protected:
  // The batch check's line prints a local date; tzset makes the C library take up the new zone,
  // without which 01.01.1970 could come out as the day before.
  void SetUp() override { setenv("TZ", "UTC", 1), tzset(); }
  std::filesystem::path Write(const std::vector<std::uint8_t>& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the caller opens the path.
    std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return m_path;
  }
  void TearDown() override { std::filesystem::remove(m_path); }
  std::filesystem::path m_path =
      std::filesystem::temp_directory_path() / ("flasmo_image_" + std::to_string(::getpid()) + ".B2A");
};

}  // namespace

TEST(FirmwareTrailer, ReadsEveryFieldAndItsCrc) {
  const FirmwareImage image{Image(32)};
  FirmwareTrailer t;
  bool crc = false;
  ASSERT_TRUE(ParseFirmwareTrailer(image, t, crc));
  EXPECT_TRUE(crc);
  EXPECT_EQ(t.create, 0);
  EXPECT_EQ(t.classId, 3);
  EXPECT_EQ(t.platform, 4);
  EXPECT_EQ(t.typ, 0x1234);
  EXPECT_EQ(t.local, 2);
  EXPECT_EQ(t.numProc, 1);
  EXPECT_EQ(t.typProc, 7);
  EXPECT_EQ((std::vector<int>(t.version, t.version + 4)), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(t.hardBoot, 0x2A);
  EXPECT_EQ(t.softBoot, 9);
  EXPECT_EQ(t.text, L"LIFT");
}

TEST(FirmwareTrailer, ChangedByteStillGivesValuesButNoCrc) {
  // The CRC covers the magic's end and the last covered byte as well as the fields.
  for (const std::size_t at : {std::size_t{2} + 1, std::size_t{16}, std::size_t{59}}) {
    SCOPED_TRACE(at);
    FirmwareImage image{Image(0)};
    image.data[at] ^= 1;
    FirmwareTrailer t;
    // Starts as true, so only a parser that writes the flag can pass.
    bool crc = true;
    ASSERT_TRUE(ParseFirmwareTrailer(image, t, crc));
    EXPECT_FALSE(crc);
    EXPECT_EQ(t.classId, 3);
  }
}

TEST(FirmwareTrailer, RefusedWithoutDescriptor) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"32 bytes", std::vector<std::uint8_t>(32, 'I')},
      {"no magic",
       [] {
         auto v = Image(32);
         // The descriptor starts after 32 filler bytes, so this turns IFD into IFX.
         v[32 + 2] = 'X';
         return v;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareTrailer t;
    t.local = 5;
    bool crc = true;
    EXPECT_FALSE(ParseFirmwareTrailer(FirmwareImage{c.bytes}, t, crc));
    EXPECT_FALSE(crc);
  }
}

// Eight characters fill bytes 36 to 43 completely, so the field's length has to end the text.
TEST(FirmwareTrailer, TextOfEightCharactersWithoutZero) {
  FirmwareTrailer t;
  bool crc = false;
  ASSERT_TRUE(ParseFirmwareTrailer(FirmwareImage{Image(0, 2208988800u, "ABCDEFGH")}, t, crc));
  EXPECT_EQ(t.text, L"ABCDEFGH");
}

TEST(FirmwareTrailer, DatesAroundTheWrapOf2036) {
  setenv("TZ", "UTC", 1), tzset();
  // The top bit picks the era: 0x80000000 and above count from 1900 and give 1968 to 2036, smaller
  // values continue after the wrap. So 0x80000000 - 2208988800 = -61505152, a date in 1968.
  const struct {
    std::uint32_t seconds;
    const char* text;
  } cases[] = {
      {2208988800u, "01.01.1970 00:00:00"}, {0xFFFFFFFFu, "07.02.2036 06:28:15"},
      {0u, "07.02.2036 06:28:16"},  // past the wrap, not 1900
      {0x7FFFFFFFu, "26.02.2104 09:42:23"}, {0x80000000u, "20.01.1968 03:14:08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LocalTimeText(Seconds1900ToUnix(c.seconds), "%d.%m.%Y %H:%M:%S"), vexo::FromUtf8(c.text));
  }
}

TEST_F(FirmwareFile, ReadsWholeFileOfBlocks) {
  const auto bytes = Image(96);
  FirmwareImage image;
  ASSERT_TRUE(ReadFirmwareImage(Write(bytes), image));
  EXPECT_EQ(image.data, bytes);
}

TEST_F(FirmwareFile, ReadRefusesBadLengthAndMissingFile) {
  // The image starts with 64 old bytes, so a length of 0 shows that a refused read also empties
  // it.
  FirmwareImage image{std::vector<std::uint8_t>(64, 1)};
  EXPECT_FALSE(ReadFirmwareImage(Write(std::vector<std::uint8_t>(65, 1)), image));
  EXPECT_EQ(image.Length(), 0u);
  image.data.assign(64, 1);
  EXPECT_FALSE(ReadFirmwareImage(m_path.string() + ".none", image));
  EXPECT_EQ(image.Length(), 0u);
}

TEST_F(FirmwareFile, BatchCheckLogsValuesOrSaysWhatIsWrong) {
  std::wstring line;
  const FirmwareTrailer t = CheckFirmwareFile(Write(Image(0)), line);
  EXPECT_EQ(t.typProc, 7);
  // Numbers appear in decimal: 0x1234 as 4660 and 0x2A as 42.
  EXPECT_EQ(line,
            L"Create=01.01.1970 Class=3 Platform=4 Typ=4660, m_Local=2 NumProc=1 TypProc=7 Version=1.2.3.4 "
            L"HardBoot=42 SoftBoot=9 LIFT");

  auto badCrc = Image(0);
  // Alters a version byte but leaves the stored CRC, so only the checksum test can refuse the
  // file.
  badCrc[20] ^= 0xFF;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const wchar_t* text;
  } cases[] = {
      {"length", std::vector<std::uint8_t>(33), L"Длина файла образа микропрограммы не кратна 32"},
      {"no descriptor", std::vector<std::uint8_t>(32), L"Микропрограмма не содержит описателя"},
      {"crc", badCrc, L"Неверная контрольная сумма IFD описателя микропрограммы"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      CheckFirmwareFile(Write(c.bytes), line);
      ADD_FAILURE() << "accepted";
    } catch (const ErrorXML& e) {
      // rfind with position 0 matches only at the start, so this is a prefix test; the path is
      // looked for separately.
      EXPECT_EQ(e.Text().rfind(c.text, 0), 0u) << vexo::ToUtf8(e.Text());
      EXPECT_NE(e.Text().find(vexo::FromUtf8(m_path.string())), std::wstring::npos);
    }
  }
}
