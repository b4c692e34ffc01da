#include "platform/version/Version.h"

#include "platform/text/Format.h"

#ifndef VEXO_VERSION_MAJOR
#error "the build gives the project version"
#endif

namespace vexo {

ModuleVersion ProgramVersion() {
  return {VEXO_VERSION_MAJOR, VEXO_VERSION_MINOR, VEXO_VERSION_PATCH, VEXO_VERSION_TWEAK};
}

std::wstring MajorMinorStamp(const ModuleVersion& version) {
  return Format(L"%05d%05d", static_cast<int>(version.major), static_cast<int>(version.minor));
}

}  // namespace vexo
