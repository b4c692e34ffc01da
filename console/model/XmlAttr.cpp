#include "console/model/XmlAttr.h"

#include <charconv>

#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

std::uint32_t HandleCode(const vexo::XmlNode& element) {
  return element.IsNull() ? vexo::xmlcode::kPointer : vexo::xmlcode::kNoInterface;
}

[[noreturn]] void ThrowAdd(std::uint32_t code, std::wstring_view elementName, std::wstring_view attribute) {
  throw ErrorXML::FromResParam(kStrXmlAdd, code, elementName, attribute);
}

[[noreturn]] void ThrowRead(std::uint32_t code, std::wstring_view elementName, std::wstring_view attribute) {
  throw ErrorXML::FromResParam(kStrXmlRead, code, elementName, attribute);
}

void Write(const vexo::XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
           std::wstring_view text) {
  if (!element.IsElement()) ThrowAdd(HandleCode(element), elementName, attribute);
  if (!element.SetAttribute(attribute, text)) ThrowAdd(vexo::xmlcode::kInvalidArg, elementName, attribute);
}

void Remove(const vexo::XmlNode& element, std::wstring_view attribute) {
  element.RemoveAttribute(attribute);  // never a failure
}

std::optional<std::wstring> Read(const vexo::XmlNode& element, std::wstring_view elementName,
                                 std::wstring_view attribute) {
  if (!element.IsElement()) ThrowRead(HandleCode(element), elementName, attribute);
  return element.GetAttribute(attribute);
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

std::wstring TrimWhite(std::wstring_view t) {
  std::size_t b = 0, e = t.size();
  while (b < e && IsBlank(t[b])) ++b;
  while (e > b && IsBlank(t[e - 1])) --e;
  return std::wstring(t.substr(b, e - b));
}

// Real numbers are written locale-free with the 15 significant digits of the variant conversion.
std::wstring RealText(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return vexo::FromUtf8(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

}  // namespace

void XmlSetText(const vexo::XmlNode& element, std::wstring_view text, std::wstring_view elementName,
                std::wstring_view attribute) {
  if (text.empty()) return Remove(element, attribute);
  Write(element, elementName, attribute, text);
}

void XmlSetInt(const vexo::XmlNode& element, std::int32_t value, std::wstring_view elementName,
               std::wstring_view attribute) {
  if (value == 0) return Remove(element, attribute);
  Write(element, elementName, attribute, vexo::Format(L"%d", value));
}

void XmlSetReal(const vexo::XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                double value) {
  if (value > -1e-9 && value < 1e-9) return Remove(element, attribute);
  Write(element, elementName, attribute, RealText(value));
}

std::wstring XmlGetText(const vexo::XmlNode& element, std::wstring_view elementName, std::wstring_view attribute) {
  const auto text = Read(element, elementName, attribute);
  return text ? TrimWhite(*text) : std::wstring();
}

std::int32_t XmlGetInt(const vexo::XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                       std::int32_t defaultValue) {
  const auto text = Read(element, elementName, attribute);
  if (!text) return defaultValue;
  std::uint32_t error = 0;
  const std::int32_t value = vexo::ParseVariantInt(*text, &error);
  if (error != 0) ThrowRead(error, elementName, attribute);
  return value;
}

double XmlGetReal(const vexo::XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                  double defaultValue) {
  const auto text = Read(element, elementName, attribute);
  if (!text) return defaultValue;
  std::size_t i = 0;
  while (i < text->size() && IsBlank((*text)[i])) ++i;
  if (i < text->size() && (*text)[i] == L'+') ++i;
  const std::string rest = vexo::ToUtf8(std::wstring_view(*text).substr(i));
  double value = 0;
  const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  return r.ec == std::errc() ? value : 0.0;
}

namespace vexo {

const XmlNode& RequireElement(const XmlNode& node, std::wstring_view elementName) {
  if (!node.IsElement()) throw ErrorXML::FromResElement(kStrXmlInterface, 0, elementName);
  return node;
}

void XmlSetAlways(const XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                  std::wstring_view text) {
  Write(element, elementName, attribute, text);
}

void XmlSetAlways(const XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                  std::int32_t value) {
  Write(element, elementName, attribute, Format(L"%d", value));
}

void XmlReadKeep(const XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                 std::int32_t& field) {
  field = XmlGetInt(element, elementName, attribute, field);
}

void XmlReadKeep(const XmlNode& element, std::wstring_view elementName, std::wstring_view attribute,
                 std::wstring& field, bool trim) {
  if (auto text = Read(element, elementName, attribute)) field = trim ? TrimWhite(*text) : std::move(*text);
}

}  // namespace vexo
