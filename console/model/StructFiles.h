#pragma once
// The form in which the console writes its structure and lift status files: UTF-8 under an "xml"
// declaration, a line feed between every two adjacent tags and no other indentation, readable by
// the owner alone. Any thread, one document at a time.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/xml/Xml.h"

// A file name as the console builds it (wide text) as a path of UTF-8 bytes.
std::filesystem::path FilePath(std::wstring_view name);

// The text with a line feed after every ">" that a "<" follows.
std::wstring BreakBetweenTags(std::wstring_view text);
std::string BreakBetweenTags(std::string_view utf8);

// The bytes WriteStructText writes, in memory; ErrorXML as there for the steps before the write.
std::string StructFileText(const vexo::XmlDocument& document, bool addDeclaration = false);

// Writes the document's content to the path in that form. With addDeclaration a text that does
// not begin with "<?xml" first gets a plain declaration. ErrorXML: 41080, 41087, 41083, 41084,
// 41082 or 41085 for the failing step, saveString when the file cannot be written (the old file
// stays whole).
void WriteStructText(const vexo::XmlDocument& document, const std::filesystem::path& path,
                     std::uint32_t saveString, bool addDeclaration = false);
