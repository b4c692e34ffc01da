// Feeds arbitrary text to the reader of the lift status text the server hands over: nothing may
// read outside the text, an attribute never yields more bytes than a lift holds, and a text that
// is refused yields no lift.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/link/data/StatusXml.h"
#include "fuzz/FuzzSupport.h"
#include "platform/text/Text.h"

namespace {

void CheckAttr(const std::optional<vexo::LiftStatusAttr>& a) {
  if (a) fuzz::Require(a->count <= vexo::kStatusBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = vexo::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const vexo::StatusTextParse parsed = vexo::ParseStatusText(text);
  for (const auto& lift : parsed.lifts) {
    CheckAttr(lift.sost);
    CheckAttr(lift.pic);
    CheckAttr(lift.typ);
    CheckAttr(lift.srv);
  }
  // Refused as a whole, or the walk stopped at a bad identifier: never both a load error and lifts.
  if (parsed.error && parsed.error->Text().starts_with(L"Ошибка loadXML"))
    fuzz::Require(parsed.lifts.empty());
  return 0;
}
