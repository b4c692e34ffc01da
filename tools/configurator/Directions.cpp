/*
 * Keeps a unit's eight directions in step between the parameter image, the list, the editor and
 * the live answers. DirectionRows turns the stored records into list rows, and CheckOneDirect
 * needs those rows to find a duplicate identifier. The editor's path is ReadOneDirect,
 * OneDirectEnabling, CheckOneDirect, then WriteOneDirect, which relies on the check having passed.
 * CStatusDirections stands apart from the image: it gathers answers by direction number and tells
 * the caller what to ask next and when to redraw.
 */
#include "tools/configurator/Directions.h"

#include "platform/text/Format.h"

namespace {

constexpr std::size_t kRecords = 1536, kDomains = 512, kRecordSize = 32;
// Offsets inside one record. Ports take two bytes and IP addresses four, both high byte first.
constexpr std::size_t kKind = 0, kIdent = 1, kReturn = 5, kDataPort = 6, kVoicePort = 8, kIp = 10,
                      kAltIp = 18;
// This is 0xFEFFFE, so an accepted identifier fits in three bytes.
constexpr std::int64_t kMaxIdent = 16711678;

std::wstring Number(std::uint32_t v) { return std::to_wstring(v); }

}  // namespace

// Index 2 gives 1536 + 64 = 1600, and its domain below is at 512 + 64 = 576. Neither function
// checks the index, which must be 0 to 7.
std::size_t DirectionAddress(int index) { return kRecords + kRecordSize * static_cast<std::size_t>(index); }
std::size_t DomainAddress(int index) { return kDomains + kRecordSize * static_cast<std::size_t>(index); }

std::vector<DirectionRow> DirectionRows(const CParamImage& image, bool extended) {
  std::vector<DirectionRow> rows;
  for (int i = 0; i < kDirectionCount; ++i) {
    const std::size_t r = DirectionAddress(i);
    const std::uint8_t kind = image.Byte(r + kKind);
    // An erased record has kind 0xFF and drops out here. Rows can therefore be fewer than records,
    // which is why each row carries its record index.
    if (kind > 2) continue;
    DirectionRow row;
    row.index = i;
    row.columns[0] = Number(ReadIdent(image, r + kIdent));
    const std::wstring domain = ReadZeroText(image, DomainAddress(i));
    const std::wstring dataPort = Number(ReadBigEndian(image, r + kDataPort, 2));
    const std::wstring voicePort = Number(ReadBigEndian(image, r + kVoicePort, 2));
    // A record of kind 0 is listed with its identifier alone; the last two columns stay empty.
    if (kind == 0) {
      row.columns[1] = row.columns[2] = row.columns[3] = L"-";
    } else if (extended && !domain.empty()) {
      // The domain takes the place of the address, and the alternative address and return time
      // stay empty even for kind 2.
      row.columns[1] = domain;
      row.columns[2] = dataPort;
      row.columns[3] = voicePort;
    } else {
      // The star marks a direction that has an alternative address.
      row.columns[1] = (kind == 2 ? L"*" : L"") + DottedIp(ReadBigEndian(image, r + kIp, 4));
      row.columns[2] = dataPort;
      row.columns[3] = voicePort;
      if (kind == 2) {
        // An erased address is shown as zero, not as 255.255.255.255.
        row.columns[4] = DottedIp(AllErased(image, r + kAltIp, 4) ? 0 : ReadBigEndian(image, r + kAltIp, 4));
        const std::uint8_t back = image.GetUpperByte(r + kReturn - 1024);
        // An erased return time shows as 5, the same default that ReadOneDirect gives the editor.
        row.columns[5] = Number(back == 0xFF ? 5 : back);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Kind 0 counts as free here although DirectionRows lists it, so an insert may take over a listed
// row. The result is empty when all eight records are of kind 1 or 2.
std::optional<int> InsertPlace(const CParamImage& image) {
  for (int i = 0; i < kDirectionCount; ++i) {
    const std::uint8_t kind = image.Byte(DirectionAddress(i) + kKind);
    if (kind != 1 && kind != 2) return i;
  }
  return std::nullopt;
}

// The 0xFF fill makes the kind 255, which DirectionRows skips and InsertPlace offers again. The
// domain is filled with zeros instead, because it is read as zero-terminated text.
void DeleteDirection(CParamImage& image, int index) {
  const std::vector<std::uint8_t> erased(kRecordSize, 0xFF), empty(kRecordSize, 0);
  image.SetParamByte(DirectionAddress(index), erased);
  image.SetParamByte(DomainAddress(index), empty);
}

CStatusDirections::Step CStatusDirections::Take(std::span<const std::uint8_t> d) {
  Step step;
  if (d.size() < 2) return step;
  const int n = d[0], count = d[1];
  DirectionState s;
  // Starting from the stored state lets a short answer keep the earlier values of the fields it
  // lacks.
  if (const auto it = m_states.find(n); it != m_states.end()) s = it->second;
  s.number = n;
  if (d.size() > 2) s.remaining = d[2];
  if (d.size() > 3) s.status = d[3];
  // The identifier comes low byte first, unlike the address and ports: bytes 01 02 00 give 513.
  if (d.size() > 6) s.ident = std::uint32_t(d[4]) | (std::uint32_t(d[5]) << 8) | (std::uint32_t(d[6]) << 16);
  if (d.size() > 10) s.ip = BigEndianAt(d, 7, 4);
  if (d.size() > 12) s.dataPort = BigEndianAt(d, 11, 2);
  if (d.size() > 14) s.voicePort = BigEndianAt(d, 13, 2);
  // The two bits are moved down and masked, so 0x20 gives 2.
  if (d.size() > 15) s.ipNumber = (d[15] >> 4) & 3;
  if (d.size() > 16) s.returnTime = d[16];
  // A direction idle on its main address is not listed.
  if (s.remaining != 0 || s.ipNumber != 0) m_states[n] = s;
  // The answer for direction 1 starts the round: with a count of 4 the caller is told to ask for
  // 2, 3 and 4. Answers for other numbers ask for nothing, so the round ends by itself.
  if (n == 1)
    for (int next = 2; next <= count; ++next) step.ask.push_back(next);
  // Redrawing waits for the last number, so a round redraws once. With a count of 1 the first
  // answer already does it.
  step.redraw = n == count;
  return step;
}

// The map is ordered by number, so the rows come out ascending in whatever order the answers
// arrived.
std::vector<std::array<std::wstring, 8>> CStatusDirections::Rows() const {
  std::vector<std::array<std::wstring, 8>> rows;
  for (const auto& [n, s] : m_states)
    rows.push_back({Number(static_cast<std::uint32_t>(n)), Number(static_cast<std::uint32_t>(s.remaining)),
                    Number(s.ident), DottedIp(s.ip), Number(s.dataPort), Number(s.voicePort),
                    Number(static_cast<std::uint32_t>(s.ipNumber)),
                    Number(static_cast<std::uint32_t>(s.returnTime))});
  return rows;
}

OneDirectInput ReadOneDirect(const CParamImage& image, int index) {
  const std::size_t r = DirectionAddress(index);
  OneDirectInput in;
  // The erased test covers the identifier's bytes from its second on. The 0 shown then is below
  // the minimum in CheckOneDirect, so the user must enter an identifier before OK passes.
  in.ident = Number(AllErased(image, r + kIdent + 1, 3) ? 0 : ReadIdent(image, r + kIdent));
  in.dataPort = Number(AllErased(image, r + kDataPort, 2) ? 46000 : ReadBigEndian(image, r + kDataPort, 2));
  in.voicePort =
      Number(AllErased(image, r + kVoicePort, 2) ? 46001 : ReadBigEndian(image, r + kVoicePort, 2));
  in.ip = AllErased(image, r + kIp, 4) ? 0 : ReadBigEndian(image, r + kIp, 4);
  in.domain = ReadZeroText(image, DomainAddress(index));
  in.alternative = image.Byte(r + kKind) == 2;
  const std::uint8_t back = image.Byte(r + kReturn);
  in.returnTime = Number(back == 0xFF ? 5 : back);
  in.altIp = AllErased(image, r + kAltIp, 4) ? 0 : ReadBigEndian(image, r + kAltIp, 4);
  return in;
}

// The values follow the struct's order: domain, ip, alternative, returnTime, altIp. On an extended
// unit a filled domain rules out everything but itself; otherwise the last two follow the
// alternative tick.
OneDirectEnabled OneDirectEnabling(bool extended, bool hasDomain, bool alternative) {
  if (extended && hasDomain) return {true, false, false, false, false};
  return {extended, true, true, alternative, alternative};
}

std::optional<PageError> CheckOneDirect(const OneDirectInput& in, int index,
                                        const std::vector<DirectionRow>& rows) {
  const auto ident = ParseInRange(in.ident, 1, kMaxIdent);
  if (!ident) return PageError{kCtlDirIdent, 0, RangeText(1, kMaxIdent)};
  const auto dataPort = ParseInRange(in.dataPort, 500, 65534);
  if (!dataPort) return PageError{kCtlDirDataPort, 0, RangeText(500, 65534)};
  const auto voicePort = ParseInRange(in.voicePort, 500, 65534);
  if (!voicePort) return PageError{kCtlDirVoicePort, 0, RangeText(500, 65534)};
  if (in.domain.size() > 31) return PageError{kCtlDirDomain, 0, LengthText(31)};
  // A zero address passes when a domain is given.
  if (in.ip == 0 && in.domain.empty()) return PageError{kCtlDirIp, kStrNoAddress, {}};
  // Unticked, the return time is kept as the byte it is.
  if (in.alternative ? !ParseInRange(in.returnTime, 1, 240) : !ParseInRange(in.returnTime, 0, 255))
    return PageError{kCtlDirReturn, 0, in.alternative ? RangeText(1, 240) : RangeText(0, 255)};
  if (in.alternative && in.altIp == 0) return PageError{kCtlDirAltIp, kStrNoAltAddress, {}};
  if (*dataPort == *voicePort) return PageError{kCtlDirVoicePort, kStrSamePorts, {}};
  // The parsed number is printed again by the same function that fills column 0, so the two texts
  // can be compared directly. The direction being edited is skipped by its record index.
  const std::wstring identText = Number(static_cast<std::uint32_t>(*ident));
  for (const DirectionRow& row : rows)
    if (row.index != index && row.columns[0] == identText) return PageError{kCtlDirIdent, kStrIdentTaken, {}};
  return std::nullopt;
}

// The fallback values are not reached for input that passed CheckOneDirect. The alternative
// address is written even when unticked, so ReadOneDirect finds it again later. Record bytes 14 to
// 17 and those behind 21 are left as they were.
void WriteOneDirect(CParamImage& image, int index, const OneDirectInput& in) {
  const std::size_t r = DirectionAddress(index);
  const std::uint8_t kind = in.alternative ? 2 : 1;
  image.SetParamByte(r + kKind, std::span(&kind, 1));
  WriteIdent(image, r + kIdent, static_cast<std::uint32_t>(ParseInRange(in.ident, 1, kMaxIdent).value_or(1)));
  const std::uint8_t back = static_cast<std::uint8_t>(ParseInRange(in.returnTime, 0, 255).value_or(5));
  image.SetParamByte(r + kReturn, std::span(&back, 1));
  WriteBigEndian(image, r + kDataPort, 2,
                 static_cast<std::uint32_t>(ParseInRange(in.dataPort, 500, 65534).value_or(46000)));
  WriteBigEndian(image, r + kVoicePort, 2,
                 static_cast<std::uint32_t>(ParseInRange(in.voicePort, 500, 65534).value_or(46001)));
  WriteBigEndian(image, r + kIp, 4, in.ip);
  WriteBigEndian(image, r + kAltIp, 4, in.altIp);
  WriteText32(image, DomainAddress(index), in.domain);
}
