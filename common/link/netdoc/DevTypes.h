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
// The unit's controller chip by its state code: 0 "AT89S8252", 1 "uPSD", 2 "CM3", others as "%d".
std::wstring ChipNameByCode(int code);
// The unit's codec chip: 0 "-", 1 "CMX", 2 "CT8022", 3 "STM32F103", 4 "STM32F405", others as "%d".
std::wstring CodecChipNameByCode(int code);
