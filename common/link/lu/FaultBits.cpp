#include "common/link/lu/FaultBits.h"

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cstring>

namespace {

// String numbers of the fault texts, by fault number.
constexpr std::uint32_t kFaultText[] = {
    41158, 41216, 41163, 41164, 41165, 41166, 41168, 41169, 41170, 41171, 41172, 41175, 41176, 41177, 41178,
    41181, 41182, 41185, 41186, 41187, 41190, 41191, 41196, 41197, 41198, 41199, 41200, 41201, 41202, 41203,
    41204, 41205, 41206, 41207, 41208, 41209, 41210, 41211, 41215, 41229, 41212, 41213, 41214,
};

}  // namespace

bool CFaultBits::Test(int fault) const {
  if (fault < 0 || fault > kLastFault) return false;
  switch (fault) {
    case 40:
      return m_extraCount >= 1 && (m_extra[0] & 0x01) != 0;
    case 41:
      return m_extraCount >= 2 && (m_extra[1] & 0x10) != 0;
    case 42:
      return m_extraCount >= 2 && (m_extra[1] & 0x20) != 0;
    default:
      return (m_flags[fault / 6] >> (fault % 6)) & 1;
  }
}

bool CFaultBits::Parse(const std::uint8_t* bytes, std::size_t length) {
  *this = CFaultBits{};
  if (bytes == nullptr) return false;
  std::uint32_t flags = 0;
  if (length == 6) {
    flags = 4;
  } else if (length == 10) {
    flags = 8;
  } else {
    return false;
  }
  m_count = flags;
  std::memcpy(m_flags, bytes, flags);
  m_extraCount = 2;
  m_extra[0] = bytes[flags];
  m_extra[1] = bytes[flags + 1];
  return true;
}

std::size_t CFaultBits::Export(std::uint8_t* buffer, std::size_t size) const {
  // Counts set by hand beyond the record's room would read past it: such a record is not exported.
  if (buffer == nullptr || m_count > kMaxFlags || m_extraCount > kMaxExtra) return 0;
  if (m_count > 0) {
    const std::size_t total = std::size_t(m_count) + m_extraCount;
    if (size < total) return 0;
    std::memcpy(buffer, m_flags, m_count);
    std::memcpy(buffer + m_count, m_extra, m_extraCount);
    return total;
  }
  // No flag bytes: the short form with empty flags still carries the extra bytes.
  if (m_extraCount == 0 || size < std::size_t(m_extraCount) + 4) return 0;
  std::memset(buffer, 0, 4);
  std::memcpy(buffer + 4, m_extra, m_extraCount);
  return std::size_t(m_extraCount) + 4;
}

void CFaultBits::Copy(const CFaultBits& source) {
  // A report with more flag bytes than a record holds is not a report; keep what we have.
  if (source.m_count > kMaxFlags || source.m_extraCount > kMaxExtra) return;
  // A shorter report refreshes only the bytes it carries, so the later bytes keep their state.
  m_count = std::max(m_count, source.m_count);
  std::memcpy(m_flags, source.m_flags, source.m_count);
  m_extraCount = source.m_extraCount;
  m_extra[0] = source.m_extra[0];
  m_extra[1] = source.m_extra[1];
}

std::wstring CFaultBits::Format() const {
  std::wstring text;
  for (std::uint32_t i = 0; i < std::min(m_count, kMaxFlags); ++i) text += vexo::Format(L"%02X ", m_flags[i]);
  std::wstring extra;
  for (std::uint32_t i = 0; i < std::min(m_extraCount, kMaxExtra); ++i)
    extra += vexo::Format(L" %02X", m_extra[i]);
  return text + vexo::Trim(extra);
}

std::wstring CFaultBits::GetText(int fault) {
  if (fault < 0 || fault >= int(std::size(kFaultText))) return StrFromRes(0);
  return StrFromRes(kFaultText[fault]);
}
