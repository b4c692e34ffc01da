#pragma once
// The right codes of the users document: 0 access, 1 control, 2 settings, ... 22, each held per
// lift group in a user's 23 masks.
#include <string>

inline constexpr int kRightCodes = 23;
inline constexpr int kRightAccess = 0;
inline constexpr int kRightControl = 1;
inline constexpr int kRightSettings = 2;
inline constexpr int kRightSwitchOff = 6;

// The name of a code from the string table; "?" for any other code.
std::wstring RightText(int code);
