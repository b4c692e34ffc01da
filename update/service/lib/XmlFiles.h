#pragma once
// What the update family's documents share: strict number reading of attribute texts and the
// save with a line feed between every "><", under a declaration of the file's encoding.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/Xml.h"

namespace vexo::renovo {

// The conversion failure the documents report with "Error read".
inline constexpr std::int32_t kTypeMismatch = static_cast<std::int32_t>(0x80020005u);
inline constexpr std::int32_t kFail = static_cast<std::int32_t>(xmlcode::kFail);

// A decimal number with an optional sign and nothing else; nothing when out of the type's range.
std::optional<std::int32_t> ParseInt32(std::wstring_view text);
std::optional<std::uint32_t> ParseUInt32(std::wstring_view text);

// The attribute's text cut of white space, or nothing when absent.
std::optional<std::wstring> TrimmedAttribute(const XmlNode& element, std::wstring_view name);

// A new document holding only the declaration with this data (ErrorUPD 1109, 1111, 1110).
XmlDocument CreateDeclaredDocument(std::wstring_view declaration);
// The document's text as the DOM gives it, declaration included (ErrorUPD 1116).
std::wstring DocumentText(const XmlDocument& document);
// Writes the document's text with a line feed between every ">" and "<" that meet, under a new
// declaration with this data, atomically (ErrorUPD 1109, 1116, 1112, 1113, 1111, 1114, 1117).
void SaveBrokenBetweenTags(const XmlDocument& document, const std::filesystem::path& path,
                           std::wstring_view declaration, FileAccess access);

}  // namespace vexo::renovo
