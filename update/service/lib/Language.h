#pragma once
// The interface language of the machine: the text value "Language" of the key "VEXO" in the
// machine hive (a code such as "ENU"). Neither call throws; any thread.
#include <string>
#include <string_view>

namespace vexo::renovo {

// The value's text, cut of blanks at both ends, into `language`; false, with `language` as it
// was, when the key cannot be read, has no such value, or a value before it in the key's order
// does not fit the reading room (a name over 79 characters, data over 160 bytes). Callers set
// "ENU" first.
bool ReadLanguage(std::wstring& language);
// Stores the text (an empty one too) as "Language"; false when the hive could not be written.
bool WriteLanguage(std::wstring_view language);

// Tells an outside notification server the program's message. Nothing of the family connects to
// one, so there is no connection to release: called without texts it succeeds; with texts there
// is no server to reach and it fails.
bool NotifyService(std::wstring_view program, std::wstring_view message);

}  // namespace vexo::renovo
