#pragma once
// The settings of one connection of the connection list, kept as attributes of its "Pult"
// element: the server's addresses with the IPv4 addresses last resolved for them, its ports and
// kind, the log-on names, the system key (stored enciphered with the console's settings key,
// never in the clear) and switches of the lift windows. Save rewrites only these attributes;
// anything else on the element stays. Failures raise ErrorXML ("Ошибка при добавлении" /
// "Ошибка при чтении" of the attribute of element "Pult"). One thread at a time; ResolveServer
// runs on the connect worker while the GUI thread waits.
#include <array>
#include <cstdint>
#include <string>

#include "common/link/crypto/Digest.h"
#include "common/link/netdoc/Param.h"
#include "console/model/ConsoleShell.h"

class CPult;

class CParPultC : public CParam {
 public:
  static constexpr std::uint16_t kCloudPort = 4996;
  static constexpr std::size_t kMaxSystemKey = 8;

  explicit CParPultC(CPult* record, const vexo::SettingsEnv* env = nullptr) : m_pult(record), m_env(env) {}

  void Save() override;
  void Load() override;

  // The server's IPv4 address for address index 0, 1 or 2, resolved from its name now; when that
  // fails, the one resolved earlier, with a log line and a 5-second notice. Becomes the console's
  // current server address. ErrorXML when the name cannot be resolved and none is known.
  IPv4Bytes ResolveServer(int index);

  // The stored form of a system key: its first 8 ANSI bytes enciphered, as 16 hex digits.
  static std::wstring EncodeSystemKey(const std::wstring& key, const vexo::SettingsCipher& cipher);
  static std::wstring DecodeSystemKey(const std::wstring& text, const vexo::SettingsCipher& cipher);
  // What it was made with: the shell and the settings cipher (null without them).
  const vexo::SettingsEnv* Env() const { return m_env; }

  std::array<std::wstring, 3> AddrServ;  // "AddrServ", "AlterAddr1", "AlterAddr2"
  std::array<IPv4Bytes, 3> IP{};         // "IP", "IP1", "IP2"
  std::int32_t TotalAddr = 1;
  std::uint16_t PortServ = 0;
  std::uint16_t PortLUZovrin = 0;
  std::uint16_t PortData = 0;
  std::wstring Panora;
  bool UseCloud = false;
  bool UseDomain = false;
  std::wstring Team;
  std::wstring User;
  std::wstring Profil;
  bool Remote = true;
  std::wstring SystemKey;
  bool EnableService = false;
  std::wstring URLService;
  bool DirectGGSButton = false;
  bool BigPanelLift = false;
  bool NoShowEventFromDisable = false;
  bool FullWindowsDinamics = false;
  bool NewDinamics = false;
  bool NewOnlyCall = false;
  bool AvtoOpenVideo = false;
  bool EnableProfil = false;
  // The report client's database settings, read and never written by the console: the database
  // server, the login without a user name, the database user and password, the road through the
  // dispatch server and the PostgreSQL dialect. The password stays in memory.
  std::wstring MSQL;
  std::int32_t Trust = 1;
  std::wstring UserSQL;
  std::wstring PasswordSQL;
  bool ViaServer = false;
  bool UsePostgreSQL = false;

 private:
  CPult* m_pult;
  const vexo::SettingsEnv* m_env;
};
