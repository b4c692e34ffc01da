#pragma once
// Attribute helpers of the tree's nodes. Each takes the element, the element's name for the error
// texts and the attribute's name. Writing an empty text, a zero integer or a real of magnitude
// below 1e-9 removes the attribute, so that reading it back gives the reader's default; reading an
// absent attribute gives the default. A failing write raises ErrorXML "Ошибка при добавлении
// параметра <attribute> элемента <element>", a failing read or conversion "Ошибка при чтении ...".
#include <cstdint>
#include <string>
#include <string_view>

#include "common/link/ErrorXML.h"
#include "common/link/VariantInt.h"
#include "platform/xml/Xml.h"

// String numbers of the tree's XML failures.
inline constexpr std::uint32_t kStrXmlAdd = 41076;
inline constexpr std::uint32_t kStrXmlRead = 41077;
inline constexpr std::uint32_t kStrXmlCreate = 41078;
inline constexpr std::uint32_t kStrXmlInterface = 41079;
inline constexpr std::uint32_t kStrXmlFirstChild = 41084;

void XmlSetText(const vexo::XmlNode& element, std::wstring_view text, std::wstring_view elementName,
                std::wstring_view attribute);
void XmlSetInt(const vexo::XmlNode& element, std::int32_t value, std::wstring_view elementName,
               std::wstring_view attribute);
void XmlSetReal(const vexo::XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                double value);
// Trimmed of white space at both ends.
std::wstring XmlGetText(const vexo::XmlNode& element, std::wstring_view elementName, std::wstring_view attribute);
std::int32_t XmlGetInt(const vexo::XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                       std::int32_t defaultValue);
// The attribute's leading decimal number ("." as separator); a text that is no number gives 0.
double XmlGetReal(const vexo::XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                  double defaultValue);

namespace vexo {

// The node as an element, or ErrorXML "Ошибка при запросе интерфейса элемента <name>" (code 0).
const XmlNode& RequireElement(const XmlNode& node, std::wstring_view elementName);

// Direct writes that keep zeros and empty texts; failure as the helpers'.
void XmlSetAlways(const XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                  std::wstring_view text);
void XmlSetAlways(const XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                  std::int32_t value);
// Reads that leave the field as it is when the attribute is absent.
void XmlReadKeep(const XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                 std::int32_t& field);
void XmlReadKeep(const XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                 std::wstring& field, bool trim);

}  // namespace vexo
