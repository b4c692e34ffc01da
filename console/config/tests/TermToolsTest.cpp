/*
 * Checks what the two terminal tools are given at their start. One link description is turned into
 * switches for each tool, directly and via the server, where -u and the second server's address
 * are added at the end. The key stays out of the arguments, which carry a bare -k, and is rendered
 * separately as a line of text.
 */
#include "console/config/TermTools.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(TermToolArgs, SwitchesOfEachToolWithTheKeyOnlyAnnounced) {
  TermToolLink link;
  link.server = vexo::SockAddrV4::FromOctets(10, 1, 2, 3);
  link.port = 4005;
  link.unit = 4321;
  link.key = CLinkKey::FromHexDigits(L"00112233445566778899AABBCCDDEEFF");
  link.dispServer = vexo::SockAddrV4::FromOctets(192, 168, 0, 7);
  struct Case {
    const char* name;
    TermTool tool;
    bool viaServer;
    Args want;
  };
  const Case cases[] = {
      {"Flasmo", TermTool::Flasmo, false, {"-l10.1.2.3", "-h4005", "-i4321", "-k", "-d17"}},
      {"Flashpeek", TermTool::Flashpeek, false, {"-l10.1.2.3", "-h4005", "-i4321", "-k", "-t17"}},
      {"Flasmo via the server",
       TermTool::Flasmo,
       true,
       {"-l10.1.2.3", "-h4005", "-i4321", "-k", "-d17", "-u", "-c192.168.0.7"}},
      {"Flashpeek via the server",
       TermTool::Flashpeek,
       true,
       {"-l10.1.2.3", "-h4005", "-i4321", "-k", "-t17", "-u", "-c192.168.0.7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    link.viaServer = c.viaServer;
    const Args args = TermToolArgs(c.tool, link, 17);
    EXPECT_EQ(args, c.want);
    // 0011 are the key's first four digits; finding them in an argument would mean that the key
    // had leaked into the command line.
    for (const auto& a : args) EXPECT_EQ(a.find("0011"), std::string::npos) << a;
  }
}

TEST(TermToolInput, TheKeyInUpperCaseHexAndCrLf) {
  const auto key = CLinkKey::FromHexDigits(L"00112233445566778899aabbccddeeff");
  // The digits went in with small letters, so the capitals here come from the rendering and not
  // from the source text.
  EXPECT_EQ(TermToolInput(key), "00112233445566778899AABBCCDDEEFF\r\n");
  EXPECT_STREQ(TermToolProgram(TermTool::Flasmo), "Flasmo");
  EXPECT_STREQ(TermToolProgram(TermTool::Flashpeek), "Flashpeek");
}

}  // namespace
