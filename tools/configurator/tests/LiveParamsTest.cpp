// The WiFi, speech announcer and MQTT pages' rules over the image and their live answers.
#include <cstring>

#include <gtest/gtest.h>

#include "tools/configurator/MqttParams.h"
#include "tools/configurator/RinParams.h"
#include "tools/configurator/WiFiParams.h"

namespace {

// Taking a vector lets the cases pass braced lists. The result of SetParamByte is dropped, so a
// case has to keep its bytes inside the image.
void Put(CParamImage& image, std::size_t at, std::vector<std::uint8_t> bytes) {
  image.SetParamByte(at, bytes);
}
// Fills a whole 32-byte text field; the zeros behind the text end it when it is read back.
std::vector<std::uint8_t> Text(const char* t) {
  std::vector<std::uint8_t> b(t, t + std::strlen(t));
  b.resize(32, 0);
  return b;
}

TEST(WiFiPage, ReadsTheNetworksAndMendsABadChannel) {
  struct Case {
    const char* name;
    std::uint8_t flags, channel;
    bool outside, own;
    int shownChannel;
    bool changed;
    std::uint8_t flagsAfter;  // in the image once read
  };
  // Bit 0 of the flags allows the outside network and bit 1 the own one. Channels 1 to 14 are
  // good. With any other in these cases the page shows channel 1 and both networks off, whatever
  // the two bits said: 0x02 with channel 15 still gives own = false.
  const Case cases[] = {
      {"both allowed, channel 6", 0xF3, 6, true, true, 6, false, 0xF3},
      {"outside only, channel 14", 0x01, 14, true, false, 14, false, 0x01},
      {"channel 0xFF: 1, neither, byte 1920 set to 0", 0xFF, 0xFF, false, false, 1, true, 0},
      {"channel 0", 0x03, 0, false, false, 1, true, 0},
      {"channel 15", 0x02, 15, false, false, 1, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    Put(image, kWiFiFlags, {c.flags, c.channel});
    Put(image, kWiFiOutsideName, Text("Office"));
    Put(image, kWiFiOwnName, Text("LB-4321"));
    const WiFiSettings s = ReadWiFi(image);
    EXPECT_EQ(s.outside, c.outside);
    EXPECT_EQ(s.own, c.own);
    EXPECT_EQ(s.channel, c.shownChannel);
    EXPECT_EQ(s.changed, c.changed);
    // ReadWiFi is no plain read: on a bad channel it has already put 0 into the flags byte of the
    // image, before the page writes anything. On a good channel the byte keeps its upper bits, as
    // 0xF3 does.
    EXPECT_EQ(image.Byte(kWiFiFlags), c.flagsAfter);
    EXPECT_EQ(s.outsideName, L"Office");
    EXPECT_EQ(s.ownName, L"LB-4321");
  }
}

TEST(WiFiPage, ChecksOnlyWhatIsAllowed) {
  struct Case {
    const char* name;
    bool outside, own;
    const wchar_t* outsideName;
    const wchar_t* ownPassword;
    int channel;
    std::optional<PageError> want;
  };
  // The name and the password count only while their network is allowed. The channel is checked
  // even with both networks off, as the last case shows. An own password needs at least 8
  // characters, so 7 is refused and 8 passes.
  const Case cases[] = {
      {"outside without a name", true, false, L"", L"", 1, PageError{0, kStrNoOutsideName, {}, true}},
      {"outside not allowed, no name", false, false, L"", L"", 1, std::nullopt},
      {"own password of 7", false, true, L"", L"1234567", 1, PageError{0, kStrOwnPasswordShort, {}, true}},
      {"own password of 8", false, true, L"", L"12345678", 1, std::nullopt},
      {"own not allowed, short password", false, false, L"", L"1", 1, std::nullopt},
      {"channel 15", false, false, L"", L"", 15, PageError{0, 0, RangeText(1, 14)}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WiFiSettings s;
    s.outside = c.outside;
    s.own = c.own;
    s.outsideName = c.outsideName;
    s.ownPassword = c.ownPassword;
    s.channel = c.channel;
    EXPECT_EQ(CheckWiFi(s), c.want);
  }
}

TEST(WiFiPage, WritesItsFieldsButNeverTheOwnName) {
  CParamImage image;
  // 0xA8 has bits 0 and 1 clear and some upper bits set, which shows later whether the write keeps
  // bits it does not own.
  Put(image, kWiFiFlags, {0xA8, 3});
  Put(image, kWiFiOwnName, Text("LB"));
  WiFiSettings s = ReadWiFi(image);
  s.outside = true;
  s.own = true;
  s.outsideName = L"Net";
  s.outsidePassword = L"secret";
  s.ownPassword = L"ownpass1";
  s.ownName = L"changed";
  s.channel = 11;
  WriteWiFi(image, s);
  // Both networks allowed add 0x03 to the 0xA8 read before, which gives 0xAB.
  EXPECT_EQ(image.Byte(kWiFiFlags), 0xAB);
  EXPECT_EQ(image.Byte(kWiFiChannel), 11);
  EXPECT_EQ(ReadPrintableText(image, kWiFiOutsideName), L"Net");
  EXPECT_EQ(ReadPrintableText(image, kWiFiOutsidePassword), L"secret");
  EXPECT_EQ(ReadPrintableText(image, kWiFiOwnPassword), L"ownpass1");
  EXPECT_EQ(ReadPrintableText(image, kWiFiOwnName), L"LB");
}

// A full state answer: kind 0, version 1.2.3, STA 1, GOT_IP, addresses, MAC, two texts of 3 and 2
// bytes, RSSI 0xC4.
std::vector<std::uint8_t> WiFiAnswer() {
  // The fixed part has 40 bytes: version at 6, station at 16, connection state at 19, then
  // address, mask and gateway from 20 on and the MAC at 32.
  std::vector<std::uint8_t> d(40, 0);
  d[0] = 2;
  d[6] = 1, d[7] = 2, d[8] = 3;
  d[16] = 1;
  d[19] = 5;
  const std::uint8_t ip[12] = {192, 168, 1, 20, 255, 255, 255, 0, 192, 168, 1, 1};
  std::copy(ip, ip + 12, d.begin() + 20);
  const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  std::copy(mac, mac + 6, d.begin() + 32);
  // Each text follows its own length byte, so the place of the signal byte depends on both
  // lengths: 40 + 1 + 3 + 1 + 2 + 1 = 48. The int casts give the braced list one element type,
  // without which the loop would not compile.
  for (const int b : {3, int('a'), int('b'), int('c'), 2, int('x'), int('y'), 0})
    d.push_back(static_cast<std::uint8_t>(b));
  d.push_back(0xC4);
  return d;
}

TEST(WiFiPage, AStateAnswerFillsWhatItCarries) {
  WiFiState st;
  // 255 stands until an answer has been taken.
  EXPECT_EQ(st.kind, 255);
  TakeWiFiState(WiFiAnswer(), st);
  EXPECT_EQ(st.kind, 0);
  EXPECT_EQ(st.version, (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(StationTextId(*st.station), kStrStaOn);
  EXPECT_EQ(ConnectionStateName(*st.connection), L"GOT_IP");
  // Addresses arrive highest byte first: 192, 168, 1, 20 becomes 0xC0A80114.
  EXPECT_EQ(st.ip, 0xC0A80114u);
  EXPECT_EQ(st.mask, 0xFFFFFF00u);
  EXPECT_EQ(st.gateway, 0xC0A80101u);
  EXPECT_EQ(MacText(*st.mac), L"001a2b3c4d5e");
  ASSERT_TRUE(st.rssi);
  // The signal byte is a signed value: 0xC4 = 196, and 196 - 256 = -60.
  EXPECT_EQ(RssiText(*st.rssi), L"-60 dB");
  // Cut before the signal byte, and before the addresses: the rest stays.
  struct Case {
    const char* name;
    std::size_t keep;
  };
  // The full answer has 49 bytes, so keeping 48 loses just the signal. All four cuts still carry
  // byte 19, the connection state.
  for (const Case c : {Case{"cut before the signal", 48}, Case{"cut inside the second text", 46},
                       Case{"cut at the first length", 40}, Case{"cut inside the mask", 26}}) {
    SCOPED_TRACE(c.name);
    // The copy gets a signal and a mask that the answer does not contain, so a field left alone
    // can be told from one filled again.
    WiFiState later = st;
    later.rssi = 0xB0;
    later.mask = 1;
    auto d = WiFiAnswer();
    d[19] = 2;
    d.resize(c.keep);
    TakeWiFiState(d, later);
    EXPECT_EQ(later.rssi, 0xB0);
    EXPECT_EQ(ConnectionStateName(*later.connection), L"WRONG_PASSWORD");
    // The mask takes bytes 24 to 27 and needs 28 bytes. With 26 only half of it is there, and the
    // old value has to stay whole instead of being mixed with the new one.
    EXPECT_EQ(later.mask, c.keep >= 28 ? 0xFFFFFF00u : 1u);
  }
}

TEST(WiFiPage, StateTexts) {
  EXPECT_EQ(ConnectionStateName(0), L"IDLE");
  // A state without a name gives an empty text, not a number as on the MQTT page.
  EXPECT_EQ(ConnectionStateName(6), L"");
  EXPECT_EQ(StationTextId(3), kStrStaOn);
  EXPECT_EQ(StationTextId(2), kStrStaOff);
  // 0 means that there is no text for this station value.
  EXPECT_EQ(StationTextId(4), 0u);
  // A signal byte of 0 shows nothing, not 0 dB.
  EXPECT_EQ(RssiText(0), L"");
  // 0xFB = 251 is -5, padded to two digits.
  EXPECT_EQ(RssiText(0xFB), L"-05 dB");
}

TEST(RinPage, LanguagesAndFloorsRoundTrip) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;  // 1120..1124
    int gain, first, second;
    std::vector<std::uint8_t> stored;
  };
  // The five bytes are gain, first language, second language, floors and flags. Language 29 is the
  // ---- entry: 29, 30 and 0xFF are all read as 29, and 29 is stored as 255. An erased gain is
  // shown as 15 and stored as 15, so reading and writing back can change the image.
  const Case cases[] = {
      {"plain", {7, 20, 14, 2, 0xFE}, 7, 20, 14, {7, 20, 14, 2, 0xFE}},
      {"0xFF shows ---- and stays 255", {15, 0xFF, 0, 0, 0x01}, 15, 29, 0, {15, 255, 0, 0, 0x01}},
      {"29 and 30 show ---- and store 255", {0, 29, 30, 5, 0}, 0, 29, 29, {0, 255, 255, 5, 0}},
      {"erased gain shows the top", {0xFF, 1, 1, 0, 0xFF}, 15, 1, 1, {15, 1, 1, 0, 0xFF}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    Put(image, kRinAddress, c.bytes);
    const RinFields f = ReadRin(image);
    EXPECT_EQ(f.gain, c.gain);
    EXPECT_EQ(f.first, c.first);
    EXPECT_EQ(f.second, c.second);
    // Only bit 0 of the fifth byte is floor0; the other bits come back unchanged, as 0xFE shows.
    EXPECT_EQ(f.floor0, (c.bytes[4] & 1) != 0);
    ASSERT_FALSE(CheckRin(f));
    WriteRin(image, f);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(image.Byte(kRinAddress + i), c.stored[i]) << i;
  }
  // Floors go from 0 to 5, so 6 is refused and 5 passes. On writing, floor0 is merged into the
  // flags kept from the read: 0xF0 with floor0 set gives 0xF1.
  RinFields f;
  f.flags = 0xF0;
  f.floor0 = true;
  f.floors = 6;
  EXPECT_EQ(CheckRin(f), (PageError{0, 0, RangeText(0, 5)}));
  f.floors = 5;
  CParamImage image;
  WriteRin(image, f);
  EXPECT_EQ(image.Byte(kRinAddress + 4), 0xF1);
  EXPECT_EQ(kRinLanguages[20], std::wstring(L"RUS"));
  EXPECT_EQ(kRinLanguages[29], std::wstring(L"----"));
}

TEST(RinPage, TheSoundTestCarriesThePagesValues) {
  struct Case {
    const char* name;
    int gain, first, second;
    std::vector<std::uint8_t> want;
  };
  // Bytes 5 and 6 carry the languages as they are stored, so 29 goes out as 255. The last two
  // bytes are the gain as a fraction, numerator first: 63/10 is 6.3 and 1/5 is 0.2.
  const Case cases[] = {{"gain 15 gives 63/10", 15, 20, 29, {10, 0, 0, 0, 0, 20, 255, 0xFF, 0xFF, 63, 10}},
                        {"gain 7 gives 1/1", 7, 0, 14, {10, 0, 0, 0, 0, 0, 14, 0xFF, 0xFF, 1, 1}},
                        {"gain 1 gives 10/37", 1, 29, 1, {10, 0, 0, 0, 0, 255, 1, 0xFF, 0xFF, 10, 37}},
                        {"gain 0 gives 1/5", 0, 1, 1, {10, 0, 0, 0, 0, 1, 1, 0xFF, 0xFF, 1, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RinFields f;
    f.gain = c.gain;
    f.first = c.first;
    f.second = c.second;
    EXPECT_EQ(SoundTestData(f), c.want);
  }
  // A gain above the top of 15 falls back to 1/1, the factor of gain 7.
  EXPECT_EQ(GainFactor(16), (std::pair<std::uint8_t, std::uint8_t>{1, 1}));
  EXPECT_EQ(GainFactor(12), (std::pair<std::uint8_t, std::uint8_t>{16, 5}));
}

TEST(MqttPage, ReadsTheFlagsPortAndTexts) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;  // 1301..1303
    bool enabled, retained;
    int pub, sub, port;
    bool changed;
  };
  // In the flags byte bits 0 and 1 are the publish QoS, bits 4 and 5 the subscribe QoS, bit 6 is
  // retained, and a set bit 7 means disabled. 0x52 is 0101 0010: enabled, retained, subscribe 1,
  // publish 2. A QoS of 3, as in an erased byte, is shown as 0. The port follows highest byte
  // first: 0x22B3 is 8883.
  const Case cases[] = {
      {"port 0xFFFF shows 1883", {0xFF, 0xFF, 0xFF}, false, true, 0, 0, 1883, true},
      {"enabled, QoS 1 and 2, port 8883", {0x21, 0x22, 0xB3}, true, false, 1, 2, 8883, false},
      {"retained, QoS 2 and 1", {0x52, 0x07, 0x5B}, true, true, 2, 1, 1883, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    Put(image, kMqttFlags, c.bytes);
    Put(image, kMqttBroker, Text("broker.example"));
    const MqttSettings s = ReadMqtt(image);
    EXPECT_EQ(s.enabled, c.enabled);
    EXPECT_EQ(s.retained, c.retained);
    EXPECT_EQ(s.qosPublish, c.pub);
    EXPECT_EQ(s.qosSubscribe, c.sub);
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.changed, c.changed);
    EXPECT_EQ(s.broker, L"broker.example");
    // The login was never put into the image, and erased bytes read as an empty text.
    EXPECT_EQ(s.login, L"");
  }
}

TEST(MqttPage, ChecksOnlyWhenEnabled) {
  // This base passes the check, so a refusal in a case comes from the one field that the case
  // changes.
  MqttSettings ok;
  ok.enabled = true;
  ok.broker = L"b";
  ok.login = L"l";
  ok.topic = L"t";
  ok.port = 1883;
  struct Case {
    const char* name;
    void (*change)(MqttSettings&);
    std::optional<PageError> want;
  };
  // A broker that is too long gets the same message as none at all. The password may be empty and
  // has only an upper limit: a 32-byte field keeps its last byte for the closing zero, which
  // leaves 31 characters.
  const Case cases[] = {
      {"all given, empty password", [](MqttSettings&) {}, std::nullopt},
      {"no broker", [](MqttSettings& s) { s.broker.clear(); }, PageError{0, kStrNoBroker, {}}},
      {"broker of 32", [](MqttSettings& s) { s.broker = std::wstring(32, L'b'); },
       PageError{0, kStrNoBroker, {}}},
      {"port 1023", [](MqttSettings& s) { s.port = 1023; }, PageError{0, 0, RangeText(1024, 65534)}},
      {"port 65535", [](MqttSettings& s) { s.port = 65535; }, PageError{0, 0, RangeText(1024, 65534)}},
      {"no login", [](MqttSettings& s) { s.login.clear(); }, PageError{0, kStrNoLogin, {}}},
      {"password of 32", [](MqttSettings& s) { s.password = std::wstring(32, L'p'); },
       PageError{0, 0, LengthText(31)}},
      {"no topic", [](MqttSettings& s) { s.topic.clear(); }, PageError{0, kStrNoTopic, {}}},
      {"disabled: nothing checked",
       [](MqttSettings& s) {
         // Fresh settings have no broker, login or topic, and port 5 is out of range, yet the
         // check passes because the page is disabled.
         s = MqttSettings{};
         s.port = 5;
       },
       std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MqttSettings s = ok;
    c.change(s);
    EXPECT_EQ(CheckMqtt(s), c.want);
  }
}

TEST(MqttPage, RebuildsByte1301AndWritesItsFields) {
  CParamImage image;
  Put(image, kMqttFlags, {0xFF, 0xFF, 0xFF});
  // Reading the erased bytes gives port 1883. The test never sets the port, so the bytes found
  // after the write come from this default.
  MqttSettings s = ReadMqtt(image);
  s.enabled = true;
  s.retained = false;
  s.qosPublish = 2;
  s.qosSubscribe = 1;
  s.broker = L"mq";
  s.password = L"";
  WriteMqtt(image, s);
  // Publish QoS 2 gives 0x02 and subscribe QoS 1 gives 0x10; bit 6 is clear without retained and
  // bit 7 while enabled. With the kept 0x0C this makes 0x1E.
  EXPECT_EQ(image.Byte(kMqttFlags), 0x1E);  // bits 2 and 3 as read
  EXPECT_EQ(image.Byte(kMqttPort), 0x07);
  EXPECT_EQ(image.Byte(kMqttPort + 1), 0x5B);
  EXPECT_EQ(ReadPrintableText(image, kMqttBroker), L"mq");
  // An empty text is written as zeros; the field does not stay erased.
  EXPECT_EQ(image.Byte(kMqttPassword), 0);
  s.enabled = false;
  s.broker.clear();
  WriteMqtt(image, s);
  // Disabling sets bit 7, 0x1E + 0x80 = 0x9E. The other fields are still written, so the cleared
  // broker reaches the image.
  EXPECT_EQ(image.Byte(kMqttFlags), 0x9E);
  EXPECT_EQ(image.Byte(kMqttBroker), 0);
}

TEST(MqttPage, AStateAnswerCountsOnlyWithByteZeroOne) {
  // Byte 1 is the off flag, then come the broker's address and port, the client's port, the socket
  // state 0x17, the client state 6, reconnects, queue, and the sent and received counts. Numbers
  // of two or four bytes come highest byte first.
  const std::vector<std::uint8_t> full = {1,    0x80, 10, 0, 0, 7,    0x07, 0x5B, 0xC0,
                                          0x01, 0x17, 6,  3, 4, 0x01, 0x02, 0x03, 0x04};
  MqttState st;
  ASSERT_TRUE(TakeMqttState(full, st));
  EXPECT_EQ(st.off, true);
  EXPECT_EQ(st.brokerIp, 0x0A000007u);
  EXPECT_EQ(st.brokerPort, 1883);
  EXPECT_EQ(st.clientPort, 0xC001);
  EXPECT_EQ(SocketStateName(*st.socket), L"SOCK_ESTABLISHED");
  EXPECT_EQ(ClientStateName(*st.client), L"MQTT_ESTABLISHED");
  EXPECT_EQ(st.reconnects, 3);
  EXPECT_EQ(st.queue, 4);
  EXPECT_EQ(st.sent, 0x0102);
  EXPECT_EQ(st.received, 0x0304);
  MqttState other = st;
  std::vector<std::uint8_t> two = full;
  two[0] = 2;
  // Had this answer been taken, the socket would read 0; the 0x17 found afterwards proves that a
  // refused answer changes nothing.
  two[10] = 0;
  EXPECT_FALSE(TakeMqttState(two, other));
  EXPECT_EQ(other.socket, 0x17);
  // A short one fills what it carries.
  EXPECT_TRUE(TakeMqttState(std::vector<std::uint8_t>{1, 0x00, 10, 0, 0, 8, 0x07}, other));
  EXPECT_EQ(other.off, false);
  EXPECT_EQ(other.brokerIp, 0x0A000008u);
  // The seven bytes end after the first half of the port, so the port keeps its earlier value.
  EXPECT_EQ(other.brokerPort, 1883);
  EXPECT_EQ(other.socket, 0x17);
}

TEST(MqttPage, StateNames) {
  // A code without a name is shown as its decimal number, 0x30 as 48.
  EXPECT_EQ(SocketStateName(0x30), L"48");
  EXPECT_EQ(SocketStateName(0x5F), L"SOCK_PPPOE");
  EXPECT_EQ(SocketStateName(0), L"SOCK_CLOSED");
  EXPECT_EQ(ClientStateName(132), L"MQTT_IP_ARPBAD");
  EXPECT_EQ(ClientStateName(9), L"9");
}

}  // namespace
