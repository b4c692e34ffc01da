/*
 * Moves attribute values between XML elements and plain fields, turning each failure into an
 * ErrorXML that names the level's element or the one being created. The integer and flag readers
 * go through ReadInt, and both writers end in WriteText, so the handle checks and error codes sit
 * in few places. Callers usually pass a node through ElementOf first, yet the readers and writers
 * check it again themselves.
 */
#include "common/link/netdoc/detail/StructXml.h"

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/VariantInt.h"
#include "platform/text/Format.h"

namespace vexo::detail {

namespace {

constexpr std::uint32_t kStrAdd = 41076;
constexpr std::uint32_t kStrRead = 41077;
constexpr std::uint32_t kStrInterface = 41079;

// Never returns, so callers can go on as if the checked condition held.
[[noreturn]] void Fail(const XmlLevel& level, std::uint32_t id, const wchar_t* text, std::uint32_t code,
                       std::wstring_view attribute) {
  if (level.fromStrings) throw ErrorXML::FromResParam(id, code, level.element, attribute);
  throw ErrorXML::FromTextParam(text, code, level.element, attribute);
}

std::uint32_t HandleCode(const XmlNode& element) {
  return element.IsNull() ? xmlcode::kPointer : xmlcode::kNoInterface;
}

}  // namespace

// Returns the caller's own node by reference, so the result is valid only as long as that node is.
const XmlNode& ElementOf(const XmlNode& node, const XmlLevel& level) {
  if (node.IsElement()) return node;
  if (level.fromStrings) throw ErrorXML::FromResElement(kStrInterface, 0, level.element);
  throw ErrorXML::FromTextElement(L"Error query interfaces", 0, level.element);
}

void ReadInt(const XmlNode& element, const XmlLevel& level, std::wstring_view attribute,
             std::int32_t& field) {
  if (!element.IsElement()) Fail(level, kStrRead, L"Error read", HandleCode(element), attribute);
  const auto text = element.GetAttribute(attribute);
  if (!text) return;
  std::uint32_t error = 0;
  const std::int32_t value = ParseVariantInt(*text, &error);
  if (error != 0) Fail(level, kStrRead, L"Error read", error, attribute);
  // Assigned only after a successful conversion; a failing text leaves the field untouched.
  field = value;
}

// The result is normalised even without the attribute: a field holding 5 becomes 1.
void ReadFlag(const XmlNode& element, const XmlLevel& level, std::wstring_view attribute,
              std::uint8_t& field) {
  std::int32_t value = field;
  ReadInt(element, level, attribute, value);
  field = value != 0 ? 1 : 0;
}

void ReadText(const XmlNode& element, const XmlLevel& level, std::wstring_view attribute,
              std::wstring& field) {
  if (!element.IsElement()) Fail(level, kStrRead, L"Error read", HandleCode(element), attribute);
  if (auto text = element.GetAttribute(attribute)) field = std::move(*text);
}

void WriteInt(const XmlNode& element, const XmlLevel& level, std::wstring_view attribute,
              std::int32_t value) {
  WriteText(element, level, attribute, Format(L"%d", value));
}

void WriteText(const XmlNode& element, const XmlLevel& level, std::wstring_view attribute,
               std::wstring_view value) {
  if (!element.IsElement()) Fail(level, kStrAdd, L"Error addition", HandleCode(element), attribute);
  if (!element.SetAttribute(attribute, value))
    Fail(level, kStrAdd, L"Error addition", xmlcode::kInvalidArg, attribute);
}

// Takes no level, so its failures carry English texts for every element. The node returned is the
// one AppendChild gives back, already in its place under the parent.
XmlNode CreateChild(XmlDocument& doc, const XmlNode& parent, std::wstring_view name) {
  XmlNode fresh = doc.CreateElement(name);
  if (!fresh) throw ErrorXML::FromTextElement(L"Error create", xmlcode::kFail, name);
  XmlNode placed = parent.AppendChild(fresh);
  if (!placed) throw ErrorXML::FromTextElement(L"Error addition", xmlcode::kFail, name);
  return placed;
}

}  // namespace vexo::detail
