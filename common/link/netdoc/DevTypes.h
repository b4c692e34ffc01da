#pragma once
// Display names of lift-unit types, line controllers and terminal devices, from the string
// tables so that a language library can translate them. Any thread; unknown codes give a
// numbered text, never an empty one.
#include <cstdint>
#include <string>

// The controller a unit hangs on, by its model code; " (%d)" for a code without a name.
std::wstring ControllerName(int code);
// Codes 2 to 37 have names (found = true); any other gives " (%d)" with found = false.
std::wstring TermDevName(int code, bool& found);
// The unit type's name with its model (and, for terminal devices, the terminal code).
std::wstring DevTypeName(int type, int model, int termCode);
class CDev;
// The same for a device record.
std::wstring DevTypeName(const CDev& dev);
