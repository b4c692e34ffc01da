#include "common/link/errors/ErrorXML.h"

#include "platform/errors/SystemError.h"
#include "platform/resources/Resources.h"
#include "platform/text/Format.h"

namespace {

constexpr std::uint32_t kTemplateElement = 41074;
constexpr std::uint32_t kTemplateParam = 41075;
// The templates are fetched into 256-character buffers, so longer results are cut there.
constexpr std::size_t kTemplateBuffer = 255;

std::wstring Cut(std::wstring text, std::size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

std::wstring Template(std::uint32_t id, const wchar_t* fallback) {
  auto text = vexo::LoadResString(id);
  return text ? Cut(*text, kTemplateBuffer) : std::wstring(fallback);
}

}  // namespace

std::wstring StrFromRes(std::uint32_t id, std::size_t maxChars) {
  if (auto text = vexo::LoadResString(id)) return Cut(std::move(*text), maxChars);
  return vexo::Format(L"S%d", id);
}

std::wstring StrFromRes(std::uint32_t id) { return StrFromRes(id, 1023); }

ErrorXML ErrorXML::FromRes(std::uint32_t id, std::uint32_t code) { return {StrFromRes(id, 255), code}; }

ErrorXML ErrorXML::FromTextElement(std::wstring_view text, std::uint32_t code, std::wstring_view element) {
  const auto pattern = Template(kTemplateElement, L"%s elements %s");
  // The cut comes after the filling: with a template that begins with the text, 300 characters of
  // text keep their first 255 and the element's name is lost.
  return {Cut(vexo::Format(pattern, text, element), kTemplateBuffer), code};
}

ErrorXML ErrorXML::FromTextParam(std::wstring_view text, std::uint32_t code, std::wstring_view element,
                                 std::wstring_view parameter) {
  const auto pattern = Template(kTemplateParam, L"%s parameters %s elements %s");
  // The template takes the parameter before the element, the reverse of this function's own
  // arguments.
  return {Cut(vexo::Format(pattern, text, parameter, element), kTemplateBuffer), code};
}

ErrorXML ErrorXML::FromResElement(std::uint32_t id, std::uint32_t code, std::wstring_view element) {
  return FromTextElement(StrFromRes(id, kTemplateBuffer), code, element);
}

ErrorXML ErrorXML::FromResParam(std::uint32_t id, std::uint32_t code, std::wstring_view element,
                                std::wstring_view parameter) {
  return FromTextParam(StrFromRes(id, kTemplateBuffer), code, element, parameter);
}

std::wstring FormatWinError(std::wstring_view text, std::uint32_t code) {
  // Read the last error before anything here can allocate and disturb it.
  if (code == 0xFFFFFFFFu) code = vexo::LastSystemError();
  std::wstring out(text);
  // Tested after the substitution above, so a last error of 0 also leaves the text unchanged.
  if (code == 0) return out;
  // The system text here carries no line break, so nothing is cut from its end.
  out += vexo::Format(L": %d (0x%x) - %s", code, code, vexo::SystemErrorText(code));
  return out;
}
