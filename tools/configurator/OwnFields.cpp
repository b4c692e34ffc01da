/*
 * Covers the unit's own network settings and its live interface state. ReadOwn fills the page from
 * the image, CheckOwn tests the entered text, and WriteOwn parses that text again and stores it,
 * so the check must come first. TakeOwnState works without the image, merging each answer into a
 * state held by the caller. InterfaceStateText names the state code from such an answer.
 */
#include "tools/configurator/OwnFields.h"

#include <map>

#include "platform/text/Format.h"

namespace {

constexpr std::size_t kType = 1280, kDataPort = 1281, kVoicePort = 1283, kIp = 1285, kMask = 1289,
                      kGateway = 1293, kDns = 1297, kLogin = 1312;

// Erased bytes become address 0 and set the flag, while a stored 0 returns the same address
// without setting it.
std::uint32_t Address(const CParamImage& image, std::size_t at, bool& changed) {
  if (AllErased(image, at, 4)) {
    changed = true;
    return 0;
  }
  return ReadBigEndian(image, at, 4);
}

// The caller passes the default for an erased port, since data and voice ports have different
// ones.
std::uint32_t Port(const CParamImage& image, std::size_t at, std::uint32_t erased, bool& changed) {
  if (AllErased(image, at, 2)) {
    changed = true;
    return erased;
  }
  return ReadBigEndian(image, at, 2);
}

}  // namespace

// The flag is only ever set here, not cleared, so the caller must initialise it and may collect
// several reads in it.
OwnSettings ReadOwn(const CParamImage& image, bool& changed) {
  OwnSettings s;
  const std::uint8_t type = image.Byte(kType);
  // A type above kOwnPppoe, such as the erased 0xFF, falls back to DHCP and marks the page
  // changed.
  s.type = type <= kOwnPppoe ? type : kOwnDhcp;
  if (type > kOwnPppoe) changed = true;
  s.dataPort = Port(image, kDataPort, 46000, changed);
  s.voicePort = Port(image, kVoicePort, 46001, changed);
  s.ip = Address(image, kIp, changed);
  s.mask = Address(image, kMask, changed);
  s.gateway = Address(image, kGateway, changed);
  s.dns = Address(image, kDns, changed);
  s.login = ReadPrintableText(image, kLogin);
  s.password = ReadPrintableText(image, kOwnPassword);
  return s;
}

// The first failure is returned with its control. Addresses and the type are not checked, and the
// login and password may be empty.
std::optional<PageError> CheckOwn(const OwnInput& in) {
  if (!ParseInRange(in.dataPort, 5000, 65535)) return PageError{kCtlOwnDataPort, 0, RangeText(5000, 65535)};
  if (!ParseInRange(in.voicePort, 5000, 65535)) return PageError{kCtlOwnVoicePort, 0, RangeText(5000, 65535)};
  // The limit of 31 leaves room for a terminating zero in a field of 32.
  if (in.login.size() > 31) return PageError{kCtlOwnLogin, 0, LengthText(31)};
  if (in.password.size() > 31) return PageError{kCtlOwnPassword, 0, LengthText(31)};
  return std::nullopt;
}

// Every field is stored whatever the type, so settings the current type does not use are kept for
// a later switch. The port fallbacks are not reached once CheckOwn has passed.
void WriteOwn(CParamImage& image, const OwnInput& in) {
  const std::uint8_t type = static_cast<std::uint8_t>(in.type);
  image.SetParamByte(kType, std::span(&type, 1));
  WriteBigEndian(image, kDataPort, 2,
                 static_cast<std::uint32_t>(ParseInRange(in.dataPort, 5000, 65535).value_or(46000)));
  WriteBigEndian(image, kVoicePort, 2,
                 static_cast<std::uint32_t>(ParseInRange(in.voicePort, 5000, 65535).value_or(46001)));
  WriteBigEndian(image, kIp, 4, in.ip);
  WriteBigEndian(image, kMask, 4, in.mask);
  WriteBigEndian(image, kGateway, 4, in.gateway);
  WriteBigEndian(image, kDns, 4, in.dns);
  WriteText32(image, kLogin, in.login);
  WriteText32(image, kOwnPassword, in.password);
}

// The first value is true for a static address and the second for PPPoE; with DHCP both are false.
OwnEnabled OwnEnabling(int type) { return {type == kOwnStatic, type == kOwnPppoe}; }

// Each size test is the field's offset plus its width: the address at 12 takes four bytes and
// needs 16. A shorter answer leaves the remaining fields at their earlier values, and even an
// empty one sets received.
void TakeOwnState(OwnState& s, std::span<const std::uint8_t> d) {
  s.received = true;
  if (d.size() >= 6) {
    // The text is built by appending, so the previous address must be emptied first. Bytes 00 1A
    // 2B 3C 4D 5E give "001A2B3C4D5E".
    s.mac.clear();
    for (std::size_t i = 0; i < 6; ++i) s.mac += vexo::Format(L"%02X", d[i]);
  }
  if (d.size() >= 7) s.cable = d[6] != 0;
  if (d.size() >= 8) s.type = d[7];
  if (d.size() >= 10) s.dataPort = BigEndianAt(d, 8, 2);
  if (d.size() >= 12) s.voicePort = BigEndianAt(d, 10, 2);
  if (d.size() >= 16) s.ip = BigEndianAt(d, 12, 4);
  if (d.size() >= 20) s.mask = BigEndianAt(d, 16, 4);
  if (d.size() >= 24) s.gateway = BigEndianAt(d, 20, 4);
  if (d.size() >= 25) s.state = d[24];
  if (d.size() >= 29) s.dhcp = BigEndianAt(d, 25, 4);
  // Bytes 29 to 36 are passed over, so this field needs 41 bytes although the one before it ends
  // at 29.
  if (d.size() >= 41) s.dns = BigEndianAt(d, 37, 4);
  // What the type rules out, whatever the unit sent or sent before.
  if (s.type == kOwnPppoe) s.mask = s.gateway = 0;
  // This and the line above must stay behind the field reads, or an answer's own values would undo
  // the clearing.
  if (s.type != kOwnDhcp) s.dhcp = 0;
}

// A listed name wins; then 128 to 138 read as errors, so 130 gives "ERROR 130", and any other
// code, such as 40, gives "Status 40".
std::wstring InterfaceStateText(int code) {
  static const std::map<int, const wchar_t*> texts = {{0, L"INIT"},
                                                      {1, L"DISCOVER"},
                                                      {2, L"REQUEST"},
                                                      {3, L"CHKLEASED"},
                                                      {4, L"LEASED"},
                                                      {5, L"REREQUEST"},
                                                      {6, L"RELEASE"},
                                                      {16, L"INIT_PPP"},
                                                      {17, L"DISCOVERY PROCESS"},
                                                      {18, L"LCP PROCESS"},
                                                      {19, L"SEND PASSWORD PAP"},
                                                      {20, L"SEND PASSWORD CHAP"},
                                                      {21, L"SEND PASSWORD MS CHAP"},
                                                      {22, L"SEND PASSWORD MS CHAPv2"},
                                                      {23, L"WAIT SERVER ADMISSION"},
                                                      {24, L"IPCP PROTOCOL"},
                                                      {25, L"IPCP GET IP"},
                                                      {26, L"CONNECT ESTABLISHED"},
                                                      {27, L"CONNECT ESTABLISHED CHAP"},
                                                      {28, L"CONNECT ESTABLISHED MS CHAP"},
                                                      {29, L"CONNECT ESTABLISHED MS CHAP V2"},
                                                      {32, L"STATIC CONNECT"},
                                                      {33, L"STATIC DISCONNECT"}};
  if (const auto it = texts.find(code); it != texts.end()) return it->second;
  if (code >= 128 && code <= 138) return vexo::Format(L"ERROR %d", code);
  return vexo::Format(L"Status %d", code);
}
