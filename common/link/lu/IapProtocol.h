#pragma once
// The IAP protocol of a lift unit's firmware pages (kind 58, sub-code 17; the unit answers with
// kind 26): the requests, the answers, the module parameters and page descriptors they carry, the
// unit's error codes, and the name of the lock that keeps two programs off one page; and the same
// messages as the service tools carry them as plain bytes in their V7 service frames. Plain
// functions and values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CMesLU;

namespace Iap {

inline constexpr std::uint32_t kKind = 58, kSubkind = 17, kAnswerKind = 26;
enum Code : std::uint8_t {
  kModule = 1,
  kDescriptor = 2,
  kClear = 3,
  kFragment = 4,
  kActivate = 5,
  kUpdate = 6,
  kProcessors = 7  // the service tools' only
};
inline constexpr std::uint8_t kMoreBit = 0x20, kErrorBit = 0x20;
inline constexpr std::size_t kFragmentBytes = 32, kRequestBytes = 4, kFragmentRequestBytes = 48;
// The 14-bit fragment index: at most 16384 fragments, 512 KiB.
inline constexpr std::uint32_t kMaxFragments = 1u << 14;
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{kMaxFragments} * kFragmentBytes;
// Page states of a descriptor.
inline constexpr std::uint8_t kEmpty = 0x55, kFirmware = 0xAA, kLoading = 0xBB, kActiveMark = 0x55;

// A request other than a fragment: code, page, 0, 0.
std::array<std::uint8_t, kRequestBytes> Request(std::uint8_t code, std::uint8_t page);
// A fragment of 32 bytes with its index (bits 0 to 13) and whether more follow.
std::array<std::uint8_t, kFragmentRequestBytes> Fragment(std::uint8_t page, std::uint32_t index, bool more,
                                                         std::span<const std::uint8_t, kFragmentBytes> data);

// What an answer's first values say, and its data (with the error bit: the error code).
struct Answer {
  std::uint8_t code = 0, page = 0;
  std::uint32_t index = 0;
  bool error = false;
  std::uint8_t errorCode = 0;
  std::array<std::uint8_t, 40> data{};
  std::size_t dataLength = 0;
};
// Reads a kind-26 message of sub-code 17; missing values read as 0.
Answer Decode(const CMesLU& mes);

// The module's parameters (answer to code 1); nothing under 4 data bytes.
struct Module {
  std::uint8_t hardware = 0, software = 0, pages = 0, active = 0;
  bool operator==(const Module&) const = default;
};
std::optional<Module> DecodeModule(const Answer& answer);
std::optional<Module> DecodeModule(std::span<const std::uint8_t> data);

// A page's descriptor (answer to code 2); nothing under 16 data bytes.
struct Descriptor {
  std::uint8_t state = 0;
  bool active = false;
  std::uint32_t length = 0;
  std::uint8_t hardware = 0, software = 0;
  std::wstring text;  // up to its first zero byte, from the ANSI code page
  bool operator==(const Descriptor&) const = default;
};
std::optional<Descriptor> DecodeDescriptor(const Answer& answer);
std::optional<Descriptor> DecodeDescriptor(std::span<const std::uint8_t> data);

// The plain messages of the service tools: a request is its code and page; a fragment adds the
// offset in 32-byte blocks (low byte first) and the data, with the code 0x84 while more follow
// and 4 for the last. An answer is the code (bit 7: error), the page, a 16-bit value (a
// fragment's: the offset expected next) and, on error, the unit's error code.
inline constexpr std::uint8_t kPlainMoreBit = 0x80, kPlainErrorBit = 0x80;
inline constexpr std::size_t kPlainAnswerHead = 4;
std::array<std::uint8_t, 2> PlainRequest(std::uint8_t code, std::uint8_t page);
std::vector<std::uint8_t> PlainFragment(std::uint8_t page, std::uint16_t offset, bool last,
                                        std::span<const std::uint8_t> data);
struct PlainAnswer {
  std::uint8_t code = 0, page = 0;  // the code without its error bit
  std::uint16_t value = 0;
  bool error = false;
  std::uint8_t errorCode = 0;
};
// Missing bytes read as 0.
PlainAnswer DecodePlain(std::span<const std::uint8_t> message);

// The unit's error text of an IAP error code; "???" for a code it does not know.
std::wstring IapErrorText(std::uint8_t code);
// " (%d) %s" with the code and its text.
std::wstring ErrorSuffix(std::uint8_t code);

// Every loader's page locks begin so, the console's and Flasmo's, whatever names the unit after.
inline constexpr wchar_t kPageLockPrefix[] = L"{12DF2337-FE0C-4D10-A6D5-D8400785EEDB_";
// The lock file of one page of one unit, in the user's runtime folder.
std::string PageLockName(int subnet, int lineController, int slot, int address, int page);

}  // namespace Iap
