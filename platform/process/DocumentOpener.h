#pragma once
// Opening a document or a web address in the desktop's own program for it (a browser, a
// spreadsheet), through xdg-open: the address is one argument, no shell sees it, and the opener is
// not waited for. Any thread.
#include <filesystem>
#include <string_view>

#include "platform/process/Process.h"

namespace vexo {

// The desktop's opener from the system folders only, so that the folder the console started in
// cannot put a program of its own in the way; empty when none is installed.
std::filesystem::path DocumentOpenerPath();

// Starts the opener with the address; pid 0 and the error when it did not start. An address that
// begins with '-' would read as an option and is refused (EINVAL).
SpawnResult OpenDocument(std::string_view address);
SpawnResult OpenDocumentWith(const std::filesystem::path& opener, std::string_view address);

}  // namespace vexo
