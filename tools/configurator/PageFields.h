#pragma once
// What the parameter pages share: the 32-byte texts of the image (ANSI, zero-padded, at most 31
// characters), the refusal a page gives when it cannot be left, and the packet log's masking of
// an image field that holds a secret. Plain values and functions; GUI thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/common/ToolLogs.h"
#include "tools/configurator/ParamImage.h"

inline constexpr std::size_t kImageText = 32, kImageTextMax = kImageText - 1;

// Read up to the first byte below 32 or 0xFF among the first 31.
std::wstring ReadImageText(const CParamImage& image, std::size_t address);
// Cut to 31 ANSI bytes, zero-padded to 32, written at the address.
void WriteImageText(CParamImage& image, std::size_t address, const std::wstring& text);
// Its length as the image would hold it (ANSI bytes).
std::size_t ImageTextLength(const std::wstring& text);

// Why a page stays: a text by number, with an error icon or a warning's; text 0 is the platform's
// message of a number out of lo..hi, or of a text longer than maxChars.
struct PageRefusal {
  std::uint32_t text = 0;
  bool error = false;
  int lo = 0, hi = 0;
  int maxChars = 0;
  int field = -1;  // which of the page's fields, where it has several of one kind
  bool operator==(const PageRefusal&) const = default;
};
std::optional<PageRefusal> CheckRange(int value, int lo, int hi, int field = -1);
// The platform's text of a refusal without a number of its own.
std::wstring PlatformRefusalText(const PageRefusal& r);

// The bytes of the image field [address, address + count) inside a block read's answer or a
// block write: what the packet log masks.
SecretSpan ImageSecret(std::size_t address, std::size_t count);
// The pages' secrets: the WiFi and the MQTT passwords.
void AddPageSecrets(CPortLog& log);
