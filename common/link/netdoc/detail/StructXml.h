#pragma once
// Attribute reads and writes of the network structure's levels, with the failure texts each level
// uses: the console and document levels and the devices carry English texts ("Error read",
// "Error addition", "Error query interfaces"), the line controller, slot and link levels the
// string-table texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xml/Xml.h"

namespace vexo::detail {

struct XmlLevel {
  std::wstring_view element;  // the name the failure texts give
  bool fromStrings;           // string-table texts rather than the English ones
};

// The node as an element, or the level's "query interface" failure.
const XmlNode& ElementOf(const XmlNode& node, const XmlLevel& level);

// An absent attribute leaves the field as it is; a text that is no 32-bit number fails.
void ReadInt(const XmlNode& element, const XmlLevel& level, std::wstring_view attribute, std::int32_t& field);
void ReadFlag(const XmlNode& element, const XmlLevel& level, std::wstring_view attribute,
              std::uint8_t& field);
void ReadText(const XmlNode& element, const XmlLevel& level, std::wstring_view attribute,
              std::wstring& field);

// Always written, zeros and empty texts included.
void WriteInt(const XmlNode& element, const XmlLevel& level, std::wstring_view attribute, std::int32_t value);
void WriteText(const XmlNode& element, const XmlLevel& level, std::wstring_view attribute,
               std::wstring_view value);

// "Error create" / "Error addition" of a new element under a parent.
XmlNode CreateChild(XmlDocument& doc, const XmlNode& parent, std::wstring_view name);

}  // namespace vexo::detail
