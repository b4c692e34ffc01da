/*
 * Checks a fault record made of flag bytes and extra bytes, each group with its own count. Bytes
 * enter through Parse, single faults are read with Test, and whole records move on through Copy,
 * Export and Format. The counts are public fields, so the tests set them by hand to reach states
 * Parse does not produce, such as counts beyond the arrays.
 */
#include "common/link/lu/FaultBits.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

CFaultBits Parsed(std::vector<std::uint8_t> bytes) {
  CFaultBits f;
  EXPECT_TRUE(f.Parse(bytes.data(), bytes.size()));
  return f;
}

// Probes from -2 to 50, past both ends of the numbers that can be set, so each case also shows
// that outside numbers read as false.
std::set<int> TrueFaults(const CFaultBits& f) {
  std::set<int> on;
  for (int n = -2; n <= 50; ++n)
    if (f.Test(n)) on.insert(n);
  return on;
}

}  // namespace

TEST(FaultBits, ParseTakesOnlyTheTwoWireForms) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> in;
    bool ok;
    std::uint32_t count, extraCount;
    std::set<int> faults;
  };
  // Fault n up to 39 is bit n % 6 of flag byte n / 6, so 36 is bit 0 of byte 6. Fault 40 is bit 0
  // of the first extra byte; 41 and 42 are bits 4 and 5 of the second. From 43 on the flag bytes
  // serve again: 43 is bit 1 of byte 7 and 47 is bit 5.
  const Case cases[] = {
      {"6 bytes", {0x3F, 0, 0, 0, 0x01, 0x30}, true, 4, 2, {0, 1, 2, 3, 4, 5, 40, 41, 42}},
      {"10 bytes, fault 36 and 43", {0, 0, 0, 0, 0, 0, 0x01, 0x02, 0, 0}, true, 8, 2, {36, 43}},
      {"unread bits of bytes 6 and 7", {0, 0, 0, 0, 0, 0, 0x30, 0x01, 0, 0}, true, 8, 2, {}},
      {"only six bits of a flag byte count", {0xC0, 0x41, 0, 0, 0, 0}, true, 4, 2, {6}},
      {"extra bits beside faults 40 to 42", {0, 0, 0, 0, 0xFE, 0xCF}, true, 4, 2, {}},
      {"faults 39 and 47", {0, 0, 0, 0, 0, 0, 0x08, 0x20, 0, 0}, true, 8, 2, {39, 47}},
      {"7 bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0, 0, {}},
      {"empty", {}, false, 0, 0, {}},
      {"11 bytes", std::vector<std::uint8_t>(11, 0xFF), false, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CFaultBits f;
    f.m_count = 8;  // a stale record is cleared even when the bytes are refused
    f.m_flags[0] = 0x3F;
    EXPECT_EQ(f.Parse(c.in.data(), c.in.size()), c.ok);
    EXPECT_EQ(f.m_count, c.count);
    EXPECT_EQ(f.m_extraCount, c.extraCount);
    EXPECT_EQ(TrueFaults(f), c.faults);
  }
  CFaultBits f;
  EXPECT_FALSE(f.Parse(nullptr, 6));
}

TEST(FaultBits, ExtraFaultsNeedTheirBytesCounted) {
  CFaultBits f;
  f.m_extra[0] = 0x01;
  f.m_extra[1] = 0x30;
  // The byte is set but m_extraCount is still 0, so it does not count yet. A count of 1 opens
  // fault 40 only, because 41 and 42 sit in the second byte.
  EXPECT_FALSE(f.Test(40));
  f.m_extraCount = 1;
  EXPECT_TRUE(f.Test(40));
  EXPECT_FALSE(f.Test(41));
  EXPECT_FALSE(f.Test(42));
  f.m_extraCount = 2;
  EXPECT_TRUE(f.Test(41));
  EXPECT_TRUE(f.Test(42));
  // Flag bytes beyond the count are read as they stand.
  f.m_flags[7] = 0x02;
  EXPECT_TRUE(f.Test(43));
}

TEST(FaultBits, ExportWritesTheWireFormOrNothing) {
  const std::vector<std::uint8_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  CFaultBits extraOnly;
  extraOnly.m_extraCount = 2;
  extraOnly.m_extra[0] = 0x01;
  extraOnly.m_extra[1] = 0x20;
  CFaultBits overCounted = Parsed(ten);
  // The record has room for eight flag bytes and two extra; one more in either count makes Export
  // write nothing.
  overCounted.m_count = 9;
  CFaultBits overExtra = Parsed(ten);
  overExtra.m_extraCount = 3;
  struct Case {
    const char* name;
    CFaultBits f;
    std::size_t size;
    std::vector<std::uint8_t> want;
  };
  const Case cases[] = {
      {"10-byte record into 11", Parsed(ten), 11, ten},
      {"10-byte record into 10", Parsed(ten), 10, ten},
      {"10-byte record into 9", Parsed(ten), 9, {}},
      {"6-byte record", Parsed({1, 2, 3, 4, 5, 6}), 64, {1, 2, 3, 4, 5, 6}},
      {"extra bytes only get empty flags", extraOnly, 6, {0, 0, 0, 0, 0x01, 0x20}},
      {"extra bytes only into 5", extraOnly, 5, {}},
      {"empty record", CFaultBits{}, 64, {}},
      {"more flag bytes than the record holds", overCounted, 64, {}},
      {"more extra bytes than the record holds", overExtra, 64, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buf(c.size, 0xEE);
    const std::size_t n = c.f.Export(buf.data(), buf.size());
    EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + n), c.want);
    // The 0xEE filling must survive from the returned length on, so a refused export leaves the
    // whole buffer as it was.
    for (std::size_t i = n; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << "byte " << i;
  }
}

TEST(FaultBits, CopyRefreshesOnlyTheBytesTheSourceCarries) {
  const CFaultBits eight = Parsed({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const CFaultBits four = Parsed({0x11, 0x12, 0x13, 0x14, 0x15, 0x16});

  CFaultBits target = eight;
  // A four-byte source replaces flags 0 to 3 and both extra bytes; the target keeps its count of 8
  // and its flags 4 to 7.
  target.Copy(four);
  EXPECT_EQ(target.m_count, 8u);
  const std::uint8_t flags[] = {0x11, 0x12, 0x13, 0x14, 5, 6, 7, 8};
  EXPECT_TRUE(std::equal(std::begin(flags), std::end(flags), target.m_flags));
  EXPECT_EQ(target.m_extra[0], 0x15);
  EXPECT_EQ(target.m_extra[1], 0x16);

  CFaultBits grown = four;
  grown.Copy(eight);
  EXPECT_EQ(grown, eight);

  CFaultBits noExtra;
  noExtra.m_count = 4;
  target = four;
  target.Copy(noExtra);
  // Unlike the flag count, the extra count follows the source down to 0.
  EXPECT_EQ(target.m_extraCount, 0u);

  // One count out of range, 9 flag bytes or 3 extra, is enough for Copy to leave the whole target
  // alone.
  for (auto bad : {std::pair{9u, 2u}, std::pair{4u, 3u}}) {
    CFaultBits source = four;
    source.m_count = bad.first;
    source.m_extraCount = bad.second;
    target = eight;
    target.Copy(source);
    EXPECT_EQ(target, eight) << bad.first << "/" << bad.second;
  }
}

TEST(FaultBits, FormatsCountedBytesInHex) {
  CFaultBits noExtra = Parsed({0xAB, 0x02, 0x03, 0x04, 0, 0});
  noExtra.m_extraCount = 0;
  CFaultBits extraOnly;
  extraOnly.m_extraCount = 2;
  extraOnly.m_extra[0] = 0x0C;
  CFaultBits runaway = Parsed({1, 2, 3, 4, 5, 6});
  runaway.m_count = 200;
  runaway.m_extraCount = 200;
  struct Case {
    const char* name;
    CFaultBits f;
    std::wstring want;
  };
  // Each flag byte is followed by a blank, while extra bytes only have one between them. Counts of
  // 200 are cut to 8 and 2.
  const Case cases[] = {
      {"4 flag bytes and 2 extra", Parsed({1, 2, 3, 4, 5, 6}), L"01 02 03 04 05 06"},
      {"no extra bytes ends in a blank", noExtra, L"AB 02 03 04 "},
      {"extra bytes only", extraOnly, L"0C 00"},
      {"empty", CFaultBits{}, L""},
      {"counts beyond the record stop at its room", runaway, L"01 02 03 04 00 00 00 00 05 06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.f.Format(), c.want);
  }
}

TEST(FaultBits, TextsByFaultNumber) {
  struct Case {
    int fault;
    std::wstring want;
  };
  const Case cases[] = {
      {0, L"Вставлен сервисный ключ"},
      {1, L"Рестарт блока"},
      {11, L"Несанкционированое движение кабины"},
      {25, L"Уточнение вызова диспетчера - из МП"},
      {39, L"Неисправна батарея питания"},
      {40, L"Простой лифта 1 час"},
      {42, L"Нет связи"},
      {-1, L"S0"},
      {43, L"S0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(CFaultBits::GetText(c.fault), c.want);
  }
  // Numbers 0 to 42 have texts of their own; the fallback S0 would show by its first letter.
  for (int n = 0; n <= 42; ++n) EXPECT_NE(CFaultBits::GetText(n).substr(0, 1), L"S") << n;
}
