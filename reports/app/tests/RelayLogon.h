#pragma once
// What Tavrin's log-on tests share: the operator and his connection, and peer_DispPeer serving a
// one-lift park under the operator's link key while it relays SELECTs to the test server.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "reports/data/testsupport/PgServer.h"

namespace tavrin_test {

inline constexpr wchar_t kConnection[] = L"Парк";
inline constexpr wchar_t kTeam[] = L"Команда";
inline constexpr wchar_t kUser[] = L"Оператор";
inline constexpr wchar_t kPassword[] = L"пароль";

// The operator's link key, as the peer's --key.
inline std::string KeyHex() {
  std::array<std::uint8_t, 16> key{};
  DeriveKey4(key, std::wstring(kTeam) + kUser, L"", Md5Hex(kPassword), L"");
  std::string s;
  for (auto b : key) s += vexo::ToUtf8(vexo::Format(L"%02X", static_cast<unsigned>(b)));
  return s;
}

// The park's text: one point, street, house and lift.
inline std::string OneLiftPark(const std::string& rootAttributes = {}) {
  return "<PULT" + rootAttributes +
         "><DISP Name=\"Пункт\"><STREET Name=\"улица\"><HOME Name=\"дом\"><LIFT Name=\"подъезд 1\" "
         "IdDB=\"7\" "
         "SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\"/></HOME></STREET></DISP></PULT>";
}

// The server with the park, relaying to the database of the test server; its files in `dir`.
inline std::unique_ptr<vexo::test::ScriptedServer> RelayPeer(const std::filesystem::path& dir,
                                                             const std::string& database,
                                                             const std::string& park = OneLiftPark()) {
  std::ofstream(dir / "password") << vexo::ToUtf8(reports_test::TheServer().Password()) << "\n";
  ::chmod((dir / "password").c_str(), 0600);
  std::ofstream(dir / "park.xml", std::ios::binary) << park;
  return std::make_unique<vexo::test::ScriptedServer>(
      std::vector<std::string>{"--key", KeyHex(), "--struct", (dir / "park.xml").string(), "--sql",
                               vexo::ToUtf8(reports_test::TheServer().Server()), "--sql-password-file",
                               (dir / "password").string(), "--sql-db", database});
}

// The operator's connection to the server's port, through its relay to its PostgreSQL databases,
// saved to the list's file as the connection's editor would have written it.
inline void AddRelayConnection(CListDisp& list, std::uint16_t port) {
  list.Open();
  CPult& rec = list.AddConnection(list.NewConnection());
  rec.Name = kConnection;
  auto& par = static_cast<CParPultC&>(*rec.Param);
  par.AddrServ = {L"127.0.0.1", L"", L""};
  par.PortServ = port;
  par.UseDomain = true;  // the link key then comes from the team, as the peer's does
  par.Team = kTeam;
  par.ViaServer = true;
  par.UsePostgreSQL = true;
  rec.XMLSave();
  const vexo::XmlNode& element = vexo::RequireElement(rec.Element, L"Pult");
  vexo::XmlSetFlag(element, L"Pult", L"ViaServer", true);
  vexo::XmlSetFlag(element, L"Pult", L"UsePostgreSQL", true);
  list.Save();
}

}  // namespace tavrin_test
