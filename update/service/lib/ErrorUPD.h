#pragma once
// The failure every step of the update family throws: a text and the system, socket or result
// code (0 when there is none). Thrown by value, caught by reference; any thread may build one.
// The texts come from the string tables and never fail: a missing string is "S<id>", a missing
// format text the built-in English one.
#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::renovo {

// The library's string ids.
namespace str {
inline constexpr std::uint32_t kElementFormat = 1103;    // "%s elements %s"
inline constexpr std::uint32_t kAttributeFormat = 1104;  // "%s parameters %s elements %s"
inline constexpr std::uint32_t kAppend = 1105;
inline constexpr std::uint32_t kRead = 1106;
inline constexpr std::uint32_t kCreate = 1107;
inline constexpr std::uint32_t kQueryInterface = 1108;
inline constexpr std::uint32_t kCreateParser = 1109;
inline constexpr std::uint32_t kAppendChild = 1110;
inline constexpr std::uint32_t kCreatePi = 1111;
inline constexpr std::uint32_t kLoadXml = 1112;
inline constexpr std::uint32_t kFirstChild = 1113;
inline constexpr std::uint32_t kReplaceChild = 1114;
inline constexpr std::uint32_t kGetXml = 1116;
inline constexpr std::uint32_t kSave = 1117;
inline constexpr std::uint32_t kLoadFile = 1118;
inline constexpr std::uint32_t kNodeOfDocument = 1119;
// The service's notification texts.
inline constexpr std::uint32_t kServiceName = 2100;
inline constexpr std::uint32_t kUpdating = 2101;
inline constexpr std::uint32_t kCopying = 2102;
inline constexpr std::uint32_t kInstallingService = 2103;
inline constexpr std::uint32_t kUpdateDone = 2104;
inline constexpr std::uint32_t kNeedsUpdate = 2105;
inline constexpr std::uint32_t kNeedsAdding = 2106;
inline constexpr std::uint32_t kCheckFound = 2107;
inline constexpr std::uint32_t kCheckFoundNothing = 2108;
inline constexpr std::uint32_t kRollbackDone = 2109;
inline constexpr std::uint32_t kEraseDone = 2110;
inline constexpr std::uint32_t kRestoring = 2111;
inline constexpr std::uint32_t kUpdateIncomplete = 2112;
}  // namespace str

// The string of the current resource module (at most 1023 characters), or "S<id>".
std::wstring LoadResText(std::uint32_t id);

// What failed, in words, and its code. The two language-switch clients throw the same pair under
// the name ErrorXML.
template <typename Tag>
class BasicErrorUPD {
 public:
  BasicErrorUPD(std::wstring text, std::int32_t code) : m_text(std::move(text)), m_code(code) {}

  const std::wstring& Text() const { return m_text; }
  std::int32_t Code() const { return m_code; }

 private:
  std::wstring m_text;
  std::int32_t m_code;
};

struct ErrorUPDTag {};
struct ErrorXMLTag {};
using ErrorUPD = BasicErrorUPD<ErrorUPDTag>;
using ErrorXML = BasicErrorUPD<ErrorXMLTag>;

// The texts of the three XML forms: the string (at most 255 characters); "%s elements %s" with it
// and the element; "%s parameters %s elements %s" with it, the attribute and the element.
std::wstring XmlErrorText(std::uint32_t id);
std::wstring XmlElementErrorText(std::uint32_t id, std::wstring_view element);
std::wstring XmlAttributeErrorText(std::uint32_t id, std::wstring_view element, std::wstring_view attribute);

inline ErrorUPD XmlError(std::uint32_t id, std::int32_t code) { return {XmlErrorText(id), code}; }
inline ErrorUPD XmlElementError(std::uint32_t id, std::int32_t code, std::wstring_view element) {
  return {XmlElementErrorText(id, element), code};
}
inline ErrorUPD XmlAttributeError(std::uint32_t id, std::int32_t code, std::wstring_view element,
                                  std::wstring_view attribute) {
  return {XmlAttributeErrorText(id, element, attribute), code};
}

}  // namespace vexo::renovo
