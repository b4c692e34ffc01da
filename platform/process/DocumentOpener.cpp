/*
 * Looks for xdg-open in three fixed folders and passes it the address through SpawnProgram; a
 * missing opener or a refused address comes back as pid 0 with an errno value.
 */
#include "platform/process/DocumentOpener.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace vexo {

std::filesystem::path DocumentOpenerPath() {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / "xdg-open";
    std::error_code ec;
    // The error_code form makes a missing folder count as false instead of throwing.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

SpawnResult OpenDocument(std::string_view address) {
  const std::filesystem::path opener = DocumentOpenerPath();
  if (opener.empty()) return SpawnResult{0, ENOENT};
  return OpenDocumentWith(opener, address);
}

SpawnResult OpenDocumentWith(const std::filesystem::path& opener, std::string_view address) {
  if (address.empty() || address.front() == '-') return SpawnResult{0, EINVAL};
  return SpawnProgram(opener, {std::string(address)});
}

}  // namespace vexo
