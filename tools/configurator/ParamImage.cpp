/*
 * Fills the parameter image from the unit's answers and works out which blocks a save must write.
 * TakeIdentification sets the type, layout and feature flags and returns the reads to send;
 * TakeBlock stores their answers; TakeOwnNetwork notes the other answer that is waited for. Both
 * of these end in Finish, so either may come last. Finish copies the image to m_read, and
 * SaveWrites later compares the two. The identification has to come first, because the
 * descriptor's address and the need for the extended area depend on it.
 */
#include "tools/configurator/ParamImage.h"

#include <algorithm>

namespace {

constexpr std::size_t kUpper = 1024;
constexpr std::size_t kExtended = 512, kExtendedEnd = 768;
constexpr std::size_t kWriteBlock = 64;

}  // namespace

void CParamImage::ClearImage() {
  m_image.Clear();
  m_type = m_layout = 0;
  m_extended = m_timeService = m_mqtt = false;
  m_ownNetwork = m_shown = false;
}

bool CParamImage::SetParamByte(std::size_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t at = address + i;
    if (at >= kParamImageSize) return false;
    m_image.bytes[at] = bytes[i];
    // One bit per byte, lowest bit first: address 1030 sets bit 6 of bitmap byte 128.
    m_image.written[at / 8] = static_cast<std::uint8_t>(m_image.written[at / 8] | (1u << (at % 8)));
  }
  return true;
}

std::uint8_t CParamImage::GetUpperByte(std::size_t n) const { return Byte(kUpper + n); }

std::uint8_t CParamImage::Byte(std::size_t address) const {
  return address < kParamImageSize ? m_image.bytes[address] : 0xFF;
}

bool CParamImage::Written(std::size_t address) const {
  return address < kParamImageSize && (m_image.written[address / 8] >> (address % 8)) & 1;
}

BlockRequest CParamImage::Read(std::uint16_t address, std::uint8_t count) {
  return {address, count, {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), count, 0}};
}

// Fewer than 11 bytes change nothing and call for no reads. A feature flag whose byte is absent
// keeps its earlier value.
std::vector<BlockRequest> CParamImage::TakeIdentification(std::span<const std::uint8_t> data) {
  if (data.size() < 11) return {};
  m_type = data[0];
  m_layout = data[10];
  if (data.size() >= 16) {
    m_extended = data[15] & 1;
    m_timeService = (data[15] >> 1) & 1;
  }
  if (data.size() >= 17) m_mqtt = data[16] & 1;
  std::vector<BlockRequest> reads{Read(static_cast<std::uint16_t>(DescriptorAddress()), 96)};
  // A request's count is a single byte, so the 256 bytes of the extended area are read in two
  // halves.
  if (m_extended) {
    reads.push_back(Read(512, 128));
    reads.push_back(Read(640, 128));
  }
  return reads;
}

// Tests whole bitmap bytes, so both ends must be multiples of 8: 256 to 352 checks bitmap bytes 32
// to 43.
bool CParamImage::AllWritten(std::size_t from, std::size_t to) const {
  for (std::size_t b = from / 8; b < to / 8; ++b)
    if (m_image.written[b] != 0xFF) return false;
  return true;
}

bool CParamImage::Complete() const {
  // Layout 0 is what ClearImage leaves, so an image without a usable identification never counts
  // as complete.
  if (m_layout == 0 || !AllWritten(kUpper, kParamImageSize)) return false;
  // The descriptor's place decides its bytes, as it decides where the save writes them.
  const std::size_t d = DescriptorAddress();
  if (!AllWritten(d, d + 96)) return false;
  return !m_extended || AllWritten(kExtended, kExtendedEnd);
}

bool CParamImage::Finish() {
  // m_shown makes this succeed once until ClearImage resets it.
  if (m_shown || !m_ownNetwork || !Complete()) return false;
  m_read = m_image;
  m_shown = true;
  return true;
}

bool CParamImage::TakeBlock(std::span<const std::uint8_t> data) {
  // Once the image is shown, a late block answer is dropped and cannot overwrite what the pages
  // have changed.
  if (m_shown || data.size() < 4) return false;
  if (data[3] != 0) return false;  // the answer to a write
  const std::size_t address = std::size_t(data[0]) | (std::size_t(data[1]) << 8);
  // Stores no more than the answer carries: a count of 64 in an answer of 36 bytes stores 32.
  const std::size_t count = std::min<std::size_t>(data[2], data.size() - 4);
  SetParamByte(address, data.subspan(4, count));
  return Finish();
}

bool CParamImage::TakeOwnNetwork() {
  if (m_ownNetwork) return false;
  m_ownNetwork = true;
  return Finish();
}

BlockRequest CParamImage::Write(std::size_t address, std::size_t count) const {
  BlockRequest w{static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(count), {}};
  w.data = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(count), 1};
  // Always 64 bytes behind the header: a 32-byte write carries the next 32 as filler.
  for (std::size_t i = 0; i < kWriteBlock; ++i) w.data.push_back(Byte(address + i));
  return w;
}

std::vector<BlockRequest> CParamImage::SaveWrites() const {
  std::vector<BlockRequest> writes;
  // Compares values and not the written bits, so a byte set back to its old value causes no write.
  auto changed = [&](std::size_t from, std::size_t count) {
    return !std::equal(m_image.bytes.begin() + from, m_image.bytes.begin() + from + count, m_read.bytes.begin() + from);
  };
  for (std::size_t a = kUpper; a < kParamImageSize; a += kWriteBlock)
    if (changed(a, kWriteBlock)) writes.push_back(Write(a, kWriteBlock));
  // The descriptor goes as two writes with separate tests, so a change at d + 40 sends the 64-byte
  // part alone.
  const std::size_t d = DescriptorAddress();
  if (changed(d, 32)) writes.push_back(Write(d, 32));
  if (changed(d + 32, 64)) writes.push_back(Write(d + 32, 64));
  if (m_extended)
    for (std::size_t a = kExtended; a < kExtendedEnd; a += kWriteBlock)
      if (changed(a, kWriteBlock)) writes.push_back(Write(a, kWriteBlock));
  return writes;
}
