#pragma once
// The operator's own message about a lift (or about none) into the journal, without its widgets:
// the prepared texts offered and what "Save" sends. Qt-free; GUI thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

class AppServices;

inline constexpr std::size_t kOperMsgMaxChars = 255;
// The journal's operator event "message of the operator".
inline constexpr std::uint32_t kOperMsgFlags = 3;  // an operator's event, state known
inline constexpr std::uint32_t kOperMsgClass = 11;
inline constexpr std::uint32_t kOperMsgEvent = 44;

// The thirteen prepared texts, numbered as the operator sees them.
std::vector<std::wstring> OperMsgTexts();

// Sends the text (at most 255 characters) as the operator's event about the lift (0: none);
// false for an empty text, which keeps the dialog open.
bool SendOperMsg(AppServices& services, std::uint32_t idLift, std::wstring text);

}  // namespace vexo
