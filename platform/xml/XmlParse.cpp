// The loads of a document: from a file in any of the encodings the saves write, from a wide text
// and from UTF-8 bytes.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>
#include <vector>

#include <pugixml.hpp>

#include "platform/text/Text.h"
#include "platform/xml/Xml.h"
#include "platform/xml/detail/XmlEncoding.h"
#include "platform/xml/detail/XmlStorage.h"

namespace vexo {
namespace {

using detail::Encoding;
using detail::EncodingByName;
using detail::OwnedText;
using detail::ReadAs;

XmlResult ParseFailure(std::wstring reason, std::string_view text, std::size_t byteOffset) {
  XmlResult r{xmlcode::kFail, std::move(reason)};
  byteOffset = std::min(byteOffset, text.size());
  r.line = 1;
  r.column = 1;
  for (std::size_t i = 0; i < byteOffset; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte is no character of its own
    ++r.offset;
    if (b == '\n') {
      ++r.line;
      r.column = 1;
    } else {
      ++r.column;
    }
  }
  return r;
}

// The object tree shows the declaration as the processing instruction "xml", as the platform's
// DOM does; as such it can be detached and moved like any other node.
void DeclarationsToInstructions(pugi::xml_document& doc) {
  for (pugi::xml_node n = doc.first_child(); n;) {
    pugi::xml_node next = n.next_sibling();
    if (n.type() == pugi::node_declaration) {
      std::string data;
      for (pugi::xml_attribute a : n.attributes()) {
        if (!data.empty()) data += ' ';
        data += std::string(a.name()) + "=\"" + a.value() + "\"";
      }
      pugi::xml_node pi = doc.insert_child_before(pugi::node_pi, n);
      pi.set_name("xml");
      pi.set_value(data.c_str());
      doc.remove_child(n);
    }
    n = next;
  }
}

// pugixml takes an element that names one attribute twice; XML does not (a reader would keep one
// of the two values, a save the other): the first such element, or none.
pugi::xml_node RepeatedAttribute(const pugi::xml_document& doc) {
  thread_local std::vector<const char*> names;
  const auto less = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
  const auto same = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
  for (pugi::xml_node n = doc.first_child(); n;) {
    if (n.type() == pugi::node_element && n.first_attribute() && n.first_attribute().next_attribute()) {
      names.clear();
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) names.push_back(a.name());
      std::sort(names.begin(), names.end(), less);
      if (std::adjacent_find(names.begin(), names.end(), same) != names.end()) return n;
    }
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) n = n.parent();
    if (n) n = n.next_sibling();
  }
  return {};
}

// The declaration may only open the document; a file's must also say the encoding its bytes were
// read in, or the save would write them in another one.
XmlResult CheckDeclaration(const pugi::xml_document& doc, const std::function<std::string()>& again,
                           std::optional<ReadAs> readAs) {
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_declaration) continue;
    const auto at = static_cast<std::size_t>(std::max<std::ptrdiff_t>(n.offset_debug(), 2) - 2);
    if (n != doc.first_child() || (readAs && at != 0))
      return ParseFailure(L"The XML declaration is allowed only at the start of the document", again(), at);
  }
  if (!readAs) return {};
  const pugi::xml_node declaration =
      doc.first_child().type() == pugi::node_declaration ? doc.first_child() : pugi::xml_node();
  const char* name = declaration.attribute("encoding").value();
  const Encoding declared = EncodingByName(name);
  if (declared == Encoding::Unsupported)
    return {xmlcode::kInvalidArg, L"Unsupported encoding " + FromUtf8(name)};
  const bool readAnsi = *readAs == ReadAs::Ansi;
  if (readAnsi != (declared == Encoding::Ansi) && (*readAs == ReadAs::Utf8 || readAnsi))
    return {xmlcode::kInvalidArg, L"The XML declaration names the encoding " + FromUtf8(name) +
                                      L" in a form this program does not read"};
  return {};
}

// Parses the text in place. The parse changes the buffer, so a failure's position is counted on
// the text made again by `again`.
XmlResult Parse(XmlStorage& storage, OwnedText text, const std::function<std::string()>& again,
                std::optional<ReadAs> readAs = std::nullopt) {
  auto doc = std::make_unique<pugi::xml_document>();
  const unsigned options = detail::kParseOptions | (storage.preserveWhiteSpace ? pugi::parse_ws_pcdata : 0u);
  const std::size_t size = text.Size();
  const char* const begin = text.Data();
  const pugi::xml_parse_result parsed =
      doc->load_buffer_inplace_own(text.Release(), size + 1, options, pugi::encoding_utf8);
  if (!parsed)
    return ParseFailure(FromUtf8(parsed.description()), again(), static_cast<std::size_t>(parsed.offset));
  // The platform's DOM insists on one document element; pugixml takes several or none.
  pugi::xml_node element;
  for (pugi::xml_node n = doc->first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (element)
      return ParseFailure(L"Only one top level element is allowed", again(),
                          static_cast<std::size_t>(n.offset_debug()));
    element = n;
  }
  if (!element) return ParseFailure(L"No document element", again(), size);
  if (const pugi::xml_node repeated = RepeatedAttribute(*doc))
    return ParseFailure(L"Duplicate attribute", again(), static_cast<std::size_t>(repeated.offset_debug()));
  if (XmlResult r = CheckDeclaration(*doc, again, readAs); !r) return r;
  DeclarationsToInstructions(*doc);
  storage.Replace(std::move(doc));
  storage.parsedBegin = begin;
  storage.parsedEnd = begin + size + 1;
  storage.textSize = size;
  return {};
}

}  // namespace

XmlResult XmlDocument::LoadText(std::wstring_view text) {
  if (IsNull()) return {xmlcode::kPointer, L"No document"};
  return Parse(*m_storage, OwnedText::Copy(ToUtf8(text)), [&] { return ToUtf8(text); });
}

XmlResult XmlDocument::LoadUtf8(std::string_view text) {
  if (IsNull()) return {xmlcode::kPointer, L"No document"};
  if (!IsWellFormedUtf8(text)) return LoadText(FromUtf8(text));
  return Parse(*m_storage, OwnedText::Copy(text), [&] { return std::string(text); });
}

XmlResult XmlDocument::LoadFile(const std::filesystem::path& path) {
  if (IsNull()) return {xmlcode::kPointer, L"No document"};
  errno = 0;
  auto bytes = OwnedText::Read(path);
  if (!bytes) {
    const int code = errno ? errno : EIO;
    return {static_cast<std::uint32_t>(code), L"Cannot read " + FromUtf8(path.string()) + L": " +
                                                  FromUtf8(std::generic_category().message(code))};
  }
  std::string encoding;
  ReadAs readAs = ReadAs::Utf8;
  auto utf8 = detail::DecodeFile(std::move(*bytes), encoding, readAs);
  if (!utf8) return {xmlcode::kInvalidArg, L"Unsupported encoding " + FromUtf8(encoding)};
  // The parse works in the read block itself; a failure's position is counted on the file read
  // once more, which keeps the good path free of a copy.
  const auto again = [&] {
    auto reread = OwnedText::Read(path);
    if (!reread) return std::string();
    std::string name;
    ReadAs as = ReadAs::Utf8;
    const auto text = detail::DecodeFile(std::move(*reread), name, as);
    return text ? std::string(text->View()) : std::string();
  };
  return Parse(*m_storage, std::move(*utf8), again, readAs);
}

}  // namespace vexo
