/*
 * Checks how the system page's values travel between the parameter image and the user's input, and
 * how the unit's clock is shown. ReadSystem() decodes fixed addresses in the image, CheckSystem()
 * judges the edited texts, and WriteSystem() encodes them again, leaving closed fields and an
 * unchanged key alone. The time tests build on each other: splitting a count of seconds since
 * 1900, shifting it by a zone, then turning a unit's answer into texts and a colour.
 */
#include "tools/configurator/SystemFields.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/crypto/LinkKey.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes bytes as if they had been read from a unit; addresses not put stay erased.
void Put(CParamImage& image, std::size_t at, const Bytes& b) { image.SetParamByte(at, b); }

TEST(SystemFields, ReadsIdentityFromEitherPlace) {
  struct Case {
    const char* name;
    Bytes first, second;  // at 1025 and 1078; empty: erased
    std::uint32_t ident;
    bool erased;
  };
  // The number sits in the last three of the four bytes, low byte first: 39 30 00 is 0x003039, or
  // 12345. The erased flag speaks of the first place alone, so it stays true when the second
  // supplies the number.
  const Case cases[] = {{"both erased", {}, {}, 1, true},
                        {"second place", {}, {0, 0x39, 0x30, 0x00}, 12345, true},
                        {"first place wins", {0, 0x01, 0x02, 0x03}, {0, 0x39, 0x30, 0x00}, 0x030201, false},
                        {"zero reads as one", {0, 0, 0, 0}, {}, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    if (!c.first.empty()) Put(image, 1025, c.first);
    if (!c.second.empty()) Put(image, 1078, c.second);
    const SystemFields f = ReadSystem(image);
    EXPECT_EQ(f.ident, c.ident);
    EXPECT_EQ(f.identErased, c.erased);
  }
  CParamImage image;
  // 1082 is the second place of the MAC. The first, at 1029, stays erased, hence macErased
  // although an address is shown.
  Put(image, 1082, {0x00, 0x1A, 0x2b, 0x3C, 0x4D, 0xEF});
  Put(image, 1053, {50});
  // The text ends at the zero byte, so the x behind it must not show up.
  Put(image, 1376, {'p', 'o', 'o', 'l', 0, 'x'});
  Put(image, 1040, {0});
  const SystemFields f = ReadSystem(image);
  EXPECT_EQ(f.mac, L"001A2B3C4DEF");
  EXPECT_TRUE(f.macErased);
  EXPECT_FALSE(f.keySet);  // zeros and erased bytes are no key
  EXPECT_EQ(f.zone, kZoneCount);
  EXPECT_EQ(f.ntp, L"pool");
  // One byte of the sixteen from 1035 that is neither 0 nor 0xFF is enough for a key to count as
  // set.
  Put(image, 1040, {7});
  EXPECT_TRUE(ReadSystem(image).keySet);
}

TEST(SystemFields, ChecksRefuseInTheirOrder) {
  // Input that passes at the upper limit of the identifier. Each case spoils one field of a copy,
  // so the error it gets can come from that field alone.
  const SystemInput good{L"16711678", L"00aaBBccDDee", L"", L"", false, 3, L"ntp"};
  struct Case {
    const char* name;
    std::function<void(SystemInput&)> edit;
    bool keyChanged;
    std::optional<PageError> want;
  };
  const Case cases[] = {
      {"all hold", {}, false, std::nullopt},
      {"identifier above the link's", [](SystemInput& i) { i.ident = L"16711679"; }, false,
       PageError{kCtlSysIdent, 0, L"Введите целое число от 1 до 16711678."}},
      {"identifier 0", [](SystemInput& i) { i.ident = L"0"; }, false,
       PageError{kCtlSysIdent, 0, L"Введите целое число от 1 до 16711678."}},
      {"a G in the MAC", [](SystemInput& i) { i.mac = L"00aaBBccDDeG"; }, false,
       PageError{kCtlSysMac, kStrMacBadChar, {}}},
      {"eleven MAC digits", [](SystemInput& i) { i.mac = L"00aaBBccDDe"; }, false,
       PageError{kCtlSysMac, kStrMacLength, {}}},
      {"key without its repetition", [](SystemInput& i) { i.key = L"Lift2024"; }, true,
       PageError{kCtlSysKey, kStrKeyMismatch, {}}},
      {"key and repetition alike", [](SystemInput& i) { i.key = i.repeat = L"Lift2024"; }, true,
       std::nullopt},
      {"NTP server of 32", [](SystemInput& i) { i.ntp = std::wstring(32, L'n'); }, false,
       PageError{kCtlSysNtp, 0, L"Введите не более 31 символов."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemInput in = good;
    // The first case has no edit, and calling an empty std::function would throw.
    if (c.edit) c.edit(in);
    EXPECT_EQ(CheckSystem(in, true, c.keyChanged), c.want);
  }
  // A closed identifier and MAC are not the user's to mend.
  SystemInput closed = good;
  // 16777215 is above the limit and the MAC is empty, yet both pass because the second argument
  // closes these fields.
  closed.ident = L"16777215";
  closed.mac = L"";
  EXPECT_EQ(CheckSystem(closed, false, false), std::nullopt);
}

TEST(SystemFields, WritesBackOnlyWhatThePageOwns) {
  struct Case {
    const char* name;
    bool identEnabled, keyChanged;
    int zone;
    std::uint8_t zoneByte;
  };
  const Case cases[] = {{"all open, new key", true, true, 49, 49},
                        {"identity closed", false, false, 0, 0},
                        {"the empty zone", false, false, kZoneCount, 0xFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    // 70000 is 0x011170, stored behind a zero byte as 70 11 01.
    const SystemInput in{L"70000", L"A1B2C3D4E5F6", L"Lift2024", L"Lift2024", true, c.zone, L"ntp.example"};
    EXPECT_EQ(WriteSystem(image, in, c.identEnabled, c.keyChanged), c.keyChanged);
    // Written() tells an untouched address from one holding a value, so a closed field must leave
    // its place unwritten, not merely unchanged.
    EXPECT_EQ(image.Written(1025), c.identEnabled);
    EXPECT_EQ(image.Written(1029), c.identEnabled);
    EXPECT_EQ(image.Written(1035), c.keyChanged);
    if (c.identEnabled) {
      EXPECT_EQ((Bytes{image.Byte(1025), image.Byte(1026), image.Byte(1027), image.Byte(1028)}),
                (Bytes{0, 0x70, 0x11, 0x01}));
      EXPECT_EQ(image.Byte(1029), 0xA1);
      EXPECT_EQ(image.Byte(1034), 0xF6);
    }
    if (c.keyChanged) {
      // The image holds the sixteen bytes derived from the phrase, not its characters.
      const CLinkKey key = CLinkKey::FromPhrase(L"Lift2024");
      for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(image.Byte(1035 + i), key.m_key[i]);
    }
    EXPECT_EQ(image.Byte(1052), 1);
    EXPECT_EQ(image.Byte(1053), c.zoneByte);
    EXPECT_EQ(image.Byte(1376), 'n');
    // The name has 11 characters, so its terminator falls on 1387. The zeros run on to 1407, the
    // last of the field's 32 bytes, which is why 31 characters are the most a name may have.
    EXPECT_EQ(image.Byte(1376 + 11), 0);
    EXPECT_EQ(image.Byte(1407), 0);
  }
  // A zone byte the list does not hold shows the empty entry and goes back as 255.
  CParamImage image;
  // 254 is outside the list, so ReadSystem() gives kZoneCount, and WriteSystem() turns that into
  // 255 rather than bringing 254 back.
  image.SetParamByte(1053, Bytes{254});
  const SystemFields f = ReadSystem(image);
  WriteSystem(image, {std::to_wstring(f.ident), f.mac, L"", L"", f.ping, f.zone, f.ntp}, false, false);
  EXPECT_EQ(image.Byte(1053), 0xFF);
}

TEST(SystemFields, SplitsSecondsSince1900) {
  struct Case {
    const char* name;
    std::uint64_t seconds;
    NtpDate want;
  };
  // The last number is the weekday, with Monday as 1. Day 59 counted from 1 January is 1 March in
  // 1900 but 29 February in 2000, and 3661 seconds add 01:01:01. The last two cases cross the
  // 32-bit limit, so the count must be held in 64 bits.
  const Case cases[] = {{"the epoch, a Monday", 0, {1900, 1, 1, 0, 0, 0, 1}},
                        {"1900 has no 29 February", 59 * 86400ULL, {1900, 3, 1, 0, 0, 0, 4}},
                        {"2000 has", 3155673600ULL + 59 * 86400ULL + 3661, {2000, 2, 29, 1, 1, 1, 2}},
                        {"the last second of 32 bits", 4294967295ULL, {2036, 2, 7, 6, 28, 15, 4}},
                        {"the first past them", 4294967296ULL, {2036, 2, 7, 6, 28, 16, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitNtpTime(c.seconds), c.want);
  }
}

TEST(SystemFields, ZonesShiftByTheOffsetTheirNamesBeginWith) {
  // Offsets are in minutes: 765 is 12:45 and -570 is 9:30 west. 49 is the last zone, and 50 has no
  // offset.
  EXPECT_EQ(ZoneOffset(0), -720);
  EXPECT_EQ(ZoneOffset(3), -570);
  EXPECT_EQ(ZoneOffset(28), 180);
  EXPECT_EQ(ZoneOffset(47), 765);
  EXPECT_EQ(ZoneOffset(49), 840);
  EXPECT_EQ(ZoneOffset(50), std::nullopt);
  EXPECT_EQ(ZoneName(28), L"UTC+03:00 Москва, Минск, Найроби, Багдад");
  const std::uint64_t noon = 3155673600ULL + 12 * 3600;  // 2000-01-01 12:00 UTC
  EXPECT_EQ(ZoneTime(28, noon).hour, 15);
  EXPECT_EQ(ZoneTime(47, noon).minute, 45);
  EXPECT_EQ(ZoneTime(0, noon).hour, 0);
  // A zone outside the list leaves the time in UTC.
  EXPECT_EQ(ZoneTime(255, noon).hour, 12);
  // Offsets never fall between zones: the list runs from west to east.
  for (int z = 1; z < kZoneCount; ++z) EXPECT_GE(*ZoneOffset(z), *ZoneOffset(z - 1)) << z;
}

TEST(SystemFields, TheTimeServiceShowsWhatItKnows) {
  // Builds the eight-byte answer: a leading 1, the zone, the time low byte first, the source and
  // the quality.
  auto answer = [](int zone, std::uint32_t t, int source, int quality) {
    return Bytes{1,
                 static_cast<std::uint8_t>(zone),
                 static_cast<std::uint8_t>(t),
                 static_cast<std::uint8_t>(t >> 8),
                 static_cast<std::uint8_t>(t >> 16),
                 static_cast<std::uint8_t>(t >> 24),
                 static_cast<std::uint8_t>(source),
                 static_cast<std::uint8_t>(quality)};
  };
  // 2024-05-06 07:08:09 UTC; and one era on, after the 32 bits wrapped.
  const std::uint32_t may2024 = 3923968089U, after2036 = 100;
  struct Case {
    const char* name;
    Bytes data;
    const wchar_t *zone, *local, *source;
    TimeColour colour;
  };
  // The qualities sit at the edges: 159 is still green and 160 yellow, 239 is orange and 240 red.
  // Time 0 means no time is known, and an unknown source hides even a valid time. A zone off the
  // list shows an empty name beside a valid time, but "not defined" when the time is missing too.
  const Case cases[] = {
      {"Moscow by Ethernet", answer(28, may2024, 0, 159), L"UTC+03:00 Москва, Минск, Найроби, Багдад",
       L"06.05.2024 10:08:09", L"Eth NTP", TimeColour::Green},
      {"no zone, WiFi", answer(200, may2024, 1, 160), L"", L"06.05.2024 07:08:09", L"WiFi NTP",
       TimeColour::Yellow},
      {"past the wrap", answer(21, after2036, 2, 239), L"UTC-00:00 Дублин, Эдинбург, Лиссабон, Лондон",
       L"07.02.2036 06:29:56", L"VEXO NTP", TimeColour::Orange},
      {"poor quality", answer(21, may2024, 2, 240), L"UTC-00:00 Дублин, Эдинбург, Лиссабон, Лондон",
       L"06.05.2024 07:08:09", L"VEXO NTP", TimeColour::Red},
      {"time 0", answer(28, 0, 0, 0), L"UTC+03:00 Москва, Минск, Найроби, Багдад", L"not defined",
       L"not defined", TimeColour::None},
      {"time 0, no zone", answer(50, 0, 0, 0), L"not defined", L"not defined", L"not defined",
       TimeColour::None},
      {"unknown source", answer(28, may2024, 3, 0), L"UTC+03:00 Москва, Минск, Найроби, Багдад",
       L"not defined", L"not defined", TimeColour::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimeState s;
    TakeTimeAnswer(s, c.data);
    const TimeDisplay d = ShowTime(s);
    EXPECT_EQ(d.zone, c.zone);
    EXPECT_EQ(d.local, c.local);
    EXPECT_EQ(d.source, c.source);
    EXPECT_EQ(d.colour, c.colour);
  }
}

TEST(SystemFields, AShortTimeAnswerFillsWhatItCarries) {
  TimeState s;
  TakeTimeAnswer(s, Bytes{1, 28, 1, 2, 3, 4, 0, 100});
  // Cuts the second answer at each length from 0 to 8. A field changes once its last byte has
  // arrived; the time needs six bytes, so lengths 3 to 5 must keep the old value whole instead of
  // mixing in new bytes.
  for (std::size_t cut = 0; cut <= 8; ++cut) {
    SCOPED_TRACE(cut);
    TimeState t = s;
    const Bytes other{1, 5, 9, 9, 9, 9, 1, 200};
    TakeTimeAnswer(t, std::span(other).first(cut));
    EXPECT_EQ(t.zone, cut >= 2 ? 5 : 28);
    EXPECT_EQ(t.time, cut >= 6 ? 0x09090909u : 0x04030201u);
    EXPECT_EQ(t.source, cut >= 7 ? 1 : 0);
    EXPECT_EQ(t.quality, cut >= 8 ? 200 : 100);
  }
}

}  // namespace
