/*
 * Turns string-table ids into the texts that errors carry, cutting each loaded string to the room
 * of its form. The element and attribute forms load the failure's own words and a pattern
 * separately and join them with Format, so the limit applies to those two pieces and not to the
 * finished text.
 */
#include "update/service/lib/ErrorUPD.h"

#include "platform/resources/Resources.h"
#include "platform/text/Format.h"

namespace vexo::renovo {
namespace {

// The string buffers of the texts: 1024 characters for LoadResText, 256 for the error forms.
constexpr std::size_t kResTextMax = 1023;
constexpr std::size_t kErrorTextMax = 255;

std::wstring Loaded(std::uint32_t id, std::size_t max) {
  if (auto text = LoadResString(id)) {
    if (text->size() > max) text->resize(max);
    return std::move(*text);
  }
  return Format(L"S%d", id);
}

std::wstring Pattern(std::uint32_t id, const wchar_t* builtIn) {
  auto text = LoadResString(id);
  if (!text) return builtIn;
  if (text->size() > kErrorTextMax) text->resize(kErrorTextMax);
  return std::move(*text);
}

}  // namespace

std::wstring LoadResText(std::uint32_t id) { return Loaded(id, kResTextMax); }

std::wstring XmlErrorText(std::uint32_t id) { return Loaded(id, kErrorTextMax); }

std::wstring XmlElementErrorText(std::uint32_t id, std::wstring_view element) {
  return Format(Pattern(str::kElementFormat, L"%s elements %s"), XmlErrorText(id), element);
}

std::wstring XmlAttributeErrorText(std::uint32_t id, std::wstring_view element, std::wstring_view attribute) {
  // The attribute goes in before the element, the reverse of the parameter order, because the
  // pattern names it first.
  return Format(Pattern(str::kAttributeFormat, L"%s parameters %s elements %s"), XmlErrorText(id), attribute,
                element);
}

}  // namespace vexo::renovo
