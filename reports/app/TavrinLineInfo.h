#pragma once
// Tavrin's command line: "-" or "/" starts a switch, its letter in either case, a value glued to
// it. C<host> names the cloud host, L turns on the statement trace and the packet log, R the
// packet log alone; everything else is ignored (no document opens from the command line).
#include <span>
#include <string>

class CTavrinLineInfo {
 public:
  void ParseParam(const std::wstring& argument);
  static CTavrinLineInfo Parse(std::span<const std::wstring> arguments);

  bool m_detailLog = false;
  bool m_packetLog = false;
  std::wstring m_host;  // empty: the built-in default
};
