#pragma once
// Reads a received frame, datagram or record field by field from a span. Every read checks what
// remains: a read that does not fit fails with nothing and leaves the position where it was, so
// a parser reads its fields and drops the input at the first failure. Little-endian throughout.
// A plain value over bytes it does not own; one thread at a time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vexo {

class ByteReader {
 public:
  // Starts at `pos`; a start past the end leaves nothing to read.
  explicit ByteReader(std::span<const std::uint8_t> data, std::size_t pos = 0)
      : m_data(data), m_pos(pos < data.size() ? pos : data.size()) {}

  std::optional<std::uint8_t> ReadU8();
  std::optional<std::uint16_t> ReadU16Le();
  // The next n bytes, still in the reader's data.
  std::optional<std::span<const std::uint8_t>> ReadBytes(std::size_t n);
  // The next 16-bit value without moving.
  std::optional<std::uint16_t> PeekU16Le() const;
  // False, position kept, when fewer than n bytes remain.
  bool Skip(std::size_t n);

  std::size_t Position() const { return m_pos; }
  std::size_t Remaining() const { return m_data.size() - m_pos; }

 private:
  std::span<const std::uint8_t> m_data;
  std::size_t m_pos;
};

}  // namespace vexo
