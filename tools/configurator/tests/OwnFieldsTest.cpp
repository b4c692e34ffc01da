/*
 * Checks how the unit's own network settings travel between the image and the page, and how live
 * state answers are taken in. ReadOwn turns the bytes from 1280 on into settings, puts defaults in
 * place of erased or unknown values and reports that through its changed flag. On the way back
 * CheckOwn judges the typed texts and names the control it refuses, and WriteOwn stores the input
 * so that ReadOwn finds the same texts. TakeOwnState works apart from the image: it merges an
 * answer into an existing state and keeps what a short answer does not carry.
 */
#include "tools/configurator/OwnFields.h"

#include <vector>

#include <gtest/gtest.h>

#include "tools/configurator/tests/ImageBytes.h"

namespace {

using vexo::test::Bytes;
using vexo::test::OwnStateAnswer;

TEST(OwnFields, ErasedSettingsShowDefaultsAndAreWrittenBack) {
  struct Case {
    const char* name;
    Bytes at1280;  // from the connection type on
    int type;
    std::uint32_t dataPort, ip;
    bool changed;
  };
  // One type byte, two ports and four addresses, numbers highest byte first: 0xB3B0 is 46000 and
  // 0xB3B1 is 46001. The addresses are the unit's own, the mask, the gateway and the DNS server.
  const Bytes full{1, 0xB3, 0xB0, 0xB3, 0xB1, 10, 0, 0, 7, 255, 255, 255, 0, 10, 0, 0, 1, 8, 8, 8, 8};
  Bytes seven = full;
  seven[0] = 7;
  // An empty list leaves the image erased: the address then shows as 0 and not as 0xFFFFFFFF. An
  // unknown type such as 7 turns into DHCP and sets changed, while the valid fields beside it are
  // kept.
  const Case cases[] = {{"all erased", {}, kOwnDhcp, 46000, 0, true},
                        {"static, all set", full, kOwnStatic, 46000, 0x0A000007, false},
                        {"type 7 shows DHCP", seven, kOwnDhcp, 46000, 0x0A000007, true},
                        {"ports erased",
                         {2, 0xFF, 0xFF, 0xFF, 0xFF, 10, 0, 0, 7, 255, 255, 255, 0, 10, 0, 0, 1, 8, 8, 8, 8},
                         kOwnPppoe,
                         46000,
                         0x0A000007,
                         true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    image.SetParamByte(1280, c.at1280);
    bool changed = false;
    const OwnSettings s = ReadOwn(image, changed);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.dataPort, c.dataPort);
    EXPECT_EQ(s.voicePort, c.dataPort + 1);
    EXPECT_EQ(s.ip, c.ip);
    EXPECT_EQ(changed, c.changed);
  }
}

TEST(OwnFields, LeavingChecksThenWritesBigEndianAndPaddedTexts) {
  // The ports sit at or near the ends of what is accepted: 5000 passes where 4999 is refused, and
  // 65534 passes where 65536 is refused.
  const OwnInput good{kOwnPppoe,  L"5000",    L"65534", 0xC0A80132, 0xFFFFFF00,
                      0xC0A80101, 0x08080808, L"user",  L"пароль"};
  struct Case {
    const char* name;
    std::function<void(OwnInput&)> edit;
    std::optional<int> refusedControl;
  };
  const Case cases[] = {
      {"all hold", {}, std::nullopt},
      {"data port 4999", [](OwnInput& i) { i.dataPort = L"4999"; }, kCtlOwnDataPort},
      {"voice port 65536", [](OwnInput& i) { i.voicePort = L"65536"; }, kCtlOwnVoicePort},
      {"voice port empty", [](OwnInput& i) { i.voicePort = L""; }, kCtlOwnVoicePort},
      {"login of 32", [](OwnInput& i) { i.login = std::wstring(32, L'x'); }, kCtlOwnLogin},
      {"password of 32", [](OwnInput& i) { i.password = std::wstring(32, L'x'); }, kCtlOwnPassword}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnInput in = good;
    // The first case has an empty std::function, and calling that would throw.
    if (c.edit) c.edit(in);
    const auto error = CheckOwn(in);
    EXPECT_EQ(error ? std::optional<int>(error->control) : std::nullopt, c.refusedControl);
  }
  CParamImage image;
  WriteOwn(image, good);
  // 5000 is 0x1388 and 65534 is 0xFFFE, stored highest byte first.
  const Bytes want{2, 0x13, 0x88, 0xFF, 0xFE, 192, 168, 1, 50, 255, 255, 255, 0, 192, 168, 1, 1, 8, 8, 8, 8};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(image.Byte(1280 + i), want[i]) << i;
  EXPECT_EQ(image.Byte(1312), 'u');
  // The login field starts at 1312. Its four characters end at 1315, so 1316 is the first padding
  // byte.
  EXPECT_EQ(image.Byte(1316), 0);
  EXPECT_EQ(image.Byte(1344), 0xEF);  // "п" in cp1251
  // The last byte of the password field, 1344 + 31, is zero too: the padding covers the whole
  // field.
  EXPECT_EQ(image.Byte(1375), 0);
  bool changed = false;
  const OwnSettings back = ReadOwn(image, changed);
  EXPECT_FALSE(changed);
  EXPECT_EQ(back.password, L"пароль");
  EXPECT_EQ(back.login, L"user");
}

TEST(OwnFields, TextsEndAtAControlOrErasedByte) {
  CParamImage image;
  image.SetParamByte(1312, Bytes{'a', 'b', 0x1F, 'c'});
  image.SetParamByte(1344, Bytes{'p', 0xFF});
  std::vector<std::uint8_t> full(32, 'z');
  // This replaces the login put in above and ends at 1343, just before the password, which
  // therefore stays as it was.
  image.SetParamByte(1376 - 64, full);  // no end within the login's 31 bytes
  bool changed = false;
  EXPECT_EQ(ReadOwn(image, changed).password, L"p");
  EXPECT_EQ(ReadOwn(image, changed).login, std::wstring(31, L'z'));
  // Only four bytes are replaced and the rest of the field still holds z, so the text has to stop
  // at 0x1F and not at a later end.
  image.SetParamByte(1312, Bytes{'a', 'b', 0x1F, 'c'});
  EXPECT_EQ(ReadOwn(image, changed).login, L"ab");
}

// The address fields open for the static type alone and the login and password for PPPoE alone;
// DHCP opens neither.
TEST(OwnFields, TheTypeOpensItsControls) {
  EXPECT_EQ(OwnEnabling(kOwnDhcp).addresses, false);
  EXPECT_EQ(OwnEnabling(kOwnDhcp).account, false);
  EXPECT_EQ(OwnEnabling(kOwnStatic).addresses, true);
  EXPECT_EQ(OwnEnabling(kOwnStatic).account, false);
  EXPECT_EQ(OwnEnabling(kOwnPppoe).addresses, false);
  EXPECT_EQ(OwnEnabling(kOwnPppoe).account, true);
}

TEST(OwnFields, TheInterfaceStateAsTheAnswerTellsIt) {
  struct Case {
    const char* name;
    Bytes data;
    int type;
    std::uint32_t mask, gateway, dhcp, dns;
  };
  // The type decides which fields count: static clears the DHCP server, PPPoE also the mask and
  // the gateway. The DNS server needs 41 bytes, so with 40 the value set beforehand stays.
  const Case cases[] = {
      {"DHCP", OwnStateAnswer(0), 0, 0xFFFFFF00, 0xC0A80101, 0xC0A801FE, 0x08080404},
      {"static: no DHCP server", OwnStateAnswer(1), 1, 0xFFFFFF00, 0xC0A80101, 0, 0x08080404},
      {"PPPoE: no mask, no gateway", OwnStateAnswer(2), 2, 0, 0, 0, 0x08080404},
      {"40 bytes keep the DNS server", OwnStateAnswer(0, 26, 40), 0, 0xFFFFFF00, 0xC0A80101, 0xC0A801FE,
       0x01020304}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnState s;
    s.dns = 0x01020304;
    TakeOwnState(s, c.data);
    EXPECT_EQ(s.mac, L"001A2B3C4D5E");
    EXPECT_TRUE(s.cable);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.dataPort, 46000u);
    EXPECT_EQ(s.voicePort, 46001u);
    EXPECT_EQ(s.ip, 0xC0A80132u);
    EXPECT_EQ(s.mask, c.mask);
    EXPECT_EQ(s.gateway, c.gateway);
    EXPECT_EQ(s.dhcp, c.dhcp);
    EXPECT_EQ(s.dns, c.dns);
    EXPECT_EQ(s.state, 26);
  }
  // Cut anywhere: what the answer carries changes, the rest stays.
  for (std::size_t cut = 0; cut < 41; ++cut) {
    SCOPED_TRACE(cut);
    OwnState s;
    TakeOwnState(s, OwnStateAnswer(0));
    OwnState t = s;
    Bytes other = OwnStateAnswer(0);
    // Flipping bit 0 makes each byte differ from the first answer, so a field that was taken in
    // must show a new value.
    for (auto& b : other) b = static_cast<std::uint8_t>(b ^ 0x01);
    // Byte 7 is the type. The flip would have made it static, for which other fields count.
    other[7] = 0;  // still DHCP
    TakeOwnState(t, std::span(other).first(cut));
    // The address is complete with 16 bytes and the state with 25. A shorter cut must leave the
    // old value whole.
    EXPECT_EQ(t.ip != s.ip, cut >= 16);
    EXPECT_EQ(t.state != s.state, cut >= 25);
    EXPECT_EQ(t.dns != s.dns, false);  // under 41 bytes
  }
}

TEST(OwnFields, InterfaceStateTexts) {
  EXPECT_EQ(InterfaceStateText(0), L"INIT");
  EXPECT_EQ(InterfaceStateText(22), L"SEND PASSWORD MS CHAPv2");
  EXPECT_EQ(InterfaceStateText(29), L"CONNECT ESTABLISHED MS CHAP V2");
  EXPECT_EQ(InterfaceStateText(33), L"STATIC DISCONNECT");
  // 128 and 138 are shown as errors. 7 and 140 have no name and fall back to Status with the
  // number.
  EXPECT_EQ(InterfaceStateText(128), L"ERROR 128");
  EXPECT_EQ(InterfaceStateText(138), L"ERROR 138");
  EXPECT_EQ(InterfaceStateText(7), L"Status 7");
  EXPECT_EQ(InterfaceStateText(140), L"Status 140");
}

}  // namespace
