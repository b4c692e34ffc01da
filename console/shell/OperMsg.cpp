#include "console/shell/OperMsg.h"

#include "common/link/errors/ErrorXML.h"
#include "console/shell/AppServices.h"

namespace vexo {

namespace {
constexpr std::uint32_t kStrFirstText = 34334;
constexpr std::uint32_t kStrLastText = 34346;
}  // namespace

std::vector<std::wstring> OperMsgTexts() {
  std::vector<std::wstring> texts;
  for (std::uint32_t id = kStrFirstText; id <= kStrLastText; ++id) texts.push_back(StrFromRes(id));
  return texts;
}

bool SendOperMsg(AppServices& services, std::uint32_t idLift, std::wstring text) {
  if (text.size() > kOperMsgMaxChars) text.resize(kOperMsgMaxChars);
  if (text.empty()) return false;
  // Whether the server took it is the journal's to show; the dialog's work is done.
  services.SendEvent(kOperMsgFlags, kOperMsgClass, idLift, kOperMsgEvent, text, {});
  return true;
}

}  // namespace vexo
