/*
 * Folds the arguments one by one into the flags and the host, so their order counts only for C,
 * where the last non-empty value wins.
 */
#include "reports/app/TavrinLineInfo.h"

void CTavrinLineInfo::ParseParam(const std::wstring& argument) {
  // The length test must come first: indexes 0 and 1 are read after it.
  if (argument.size() < 2 || (argument[0] != L'-' && argument[0] != L'/')) return;
  const std::wstring value = argument.substr(2);
  switch (argument[1]) {
    case L'C':
    case L'c':
      if (!value.empty()) m_host = value;
      break;
    case L'L':
    case L'l':
      m_detailLog = true;
      m_packetLog = true;
      break;
    case L'R':
    case L'r':
      m_packetLog = true;
      break;
    default:
      break;
  }
}

CTavrinLineInfo CTavrinLineInfo::Parse(std::span<const std::wstring> arguments) {
  CTavrinLineInfo info;
  for (const auto& a : arguments) info.ParseParam(a);
  return info;
}
