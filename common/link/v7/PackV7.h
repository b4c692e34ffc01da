#pragma once
// One frame of the V7 link to lift units, line controllers and relay stations, with its decoded
// header. Made ready for the wire by the link's scrambler (keyed with a link key) or by block
// encipherment under the process-wide cipher; Descramble and Decipher are the receiving sides and
// refuse, without reading outside the bytes received, any datagram whose lengths, CRC or kind do
// not hold. A frame belongs to one thread at a time. Nothing here throws except the overloads
// that use the process-wide cipher (ErrorXML when the installation keys are not configured).
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common/link/crypto/Idea.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/v7/EndpointV7.h"

class CMesLU;

constexpr std::size_t kFrameSizeV7 = 1024;
constexpr std::size_t kHeaderSizeV7 = 13;
// Header and CRC, and with the scrambler's check byte: the shortest frames on the wire.
constexpr std::size_t kMinFrameV7 = kHeaderSizeV7 + 2;
constexpr std::size_t kMinScrambledV7 = kMinFrameV7 + 1;
// The largest scrambled frame: header and data of 1,022 bytes, the CRC and the check byte.
constexpr std::size_t kMaxScrambledV7 = kFrameSizeV7 + 1;
constexpr std::size_t kMaxBlocksV7 = 128;
constexpr std::size_t kMinBlocksV7 = 3;
constexpr std::size_t kMaxKind7Data = 1009;

class CPackV7 {
 public:
  CPackV7() { Clear(); }
  // Kind 4, subkind 0 between the two endpoints, header packed, L = 13.
  CPackV7(const CEndpointV7& source, const CEndpointV7& target);
  static CPackV7 CPackV7Ends(const CEndpointV7& source, const CEndpointV7& target) {
    return {source, target};
  }
  // One lift-unit message to a unit: kind 4, subkind 1, the message's byte count plus 1 and its
  // bytes; L = count + 14.
  static CPackV7 FromMesLU(const CMesLU& mes, const CEndpointV7& source, const CEndpointV7& target);

  void Clear();
  void Copy(const CPackV7& other) { *this = other; }

  // Stores both endpoints and rewrites header bytes 3 to 10.
  void SetEnds(const CEndpointV7& source, const CEndpointV7& target);
  // Writes bytes 0 to 12 from the fields; L = 13.
  void PackHeader();
  // Appends data behind L; false (frame unchanged) when it and the CRC would not fit.
  bool AppendData(std::span<const std::uint8_t> data);
  // Voice data: false when n + 14 >= 1,024; otherwise kind 7, subkind 1, L = 13 + n.
  bool SetKind7Data(std::span<const std::uint8_t> data);
  // A service frame: kind 4, the subkind (3 unless told), request bit and command in byte 13, the
  // data from byte 14; false (frame unchanged) for 1,009 data bytes or more.
  bool SetServiceData(std::uint8_t command, std::span<const std::uint8_t> data, std::int32_t subkind = 3);
  // Reads the fields back from the header when L >= 13; shorter frames leave them as they are.
  void UnpackHeader();

  // The CRC behind L matches and the kind is 3, 4, 7 or 8.
  bool Check() const;
  // CRC-16 of what a resend of the frame keeps: bytes 0 to L - 1 without byte 2, the
  // acknowledgement each send may carry afresh.
  std::uint16_t ResendCheck() const;

  // Writes the CRC, scrambles under the key into out and returns L + 3, or 0 when L is not a
  // frame's or out holds fewer than L + 3 bytes.
  std::size_t Scramble(std::span<std::uint8_t> out, const CLinkKey& key);
  std::size_t Scramble(std::span<std::uint8_t> out, const CLinkKey& key, std::uint8_t random);
  // Replaces the frame with the one scrambled in `in`; false for a length outside 16 to 1,025,
  // a wrong CRC or kind.
  bool Descramble(std::span<const std::uint8_t> in, const CLinkKey& key);

  // Writes the CRC and enciphers length, frame and the sender's key in whole blocks into out;
  // returns the bytes written, or 0 when more than 128 blocks or more than out holds are needed.
  std::size_t Encipher(std::span<std::uint8_t> out, const CLinkKey& key);
  std::size_t Encipher(std::span<std::uint8_t> out, const CLinkKey& key, const IdeaSchedule& cipher);
  // The receiving side: replaces the frame with the one enciphered in `in` and returns the
  // sender's link key it carries; nullopt when the block count, the inner length, the CRC or the
  // kind does not hold.
  std::optional<CLinkKey> Decipher(std::span<const std::uint8_t> in);
  std::optional<CLinkKey> Decipher(std::span<const std::uint8_t> in, const IdeaSchedule& cipher);

  std::array<std::uint8_t, kFrameSizeV7> m_frame{};
  std::int32_t m_len = 0;  // header and data; the CRC is not counted
  std::int32_t m_kind = 0;
  std::int32_t m_subkind = 0;
  std::int32_t m_command = -1;     // kind 4 with subkind 3, 4, 7 or 10: byte 13 bits 0 to 6
  std::int32_t m_commandFlag = 1;  // the same frames: bit 7 of byte 13
  std::int32_t m_seq = 0;          // 1 to 127 when an acknowledgement is wanted
  std::int32_t m_ack = 0;          // the received frame this one acknowledges, 0 = none
  CEndpointV7 m_source;
  CEndpointV7 m_target;
  std::int32_t m_byte11 = 0;  // reserved header byte, kept when received and copied
  std::uint8_t m_keepPending = 0;

 private:
  // False when L is not a frame's: below the header or too long for the CRC behind it.
  bool LengthFits() const;
  void WriteCrc();
};
