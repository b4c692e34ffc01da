/*
 * Builds what starting a terminal tool takes: the program's name, its argument list and the text
 * for its standard input, all from the values passed in.
 */
#include "console/config/TermTools.h"

#include "platform/text/Text.h"

const char* TermToolProgram(TermTool tool) { return tool == TermTool::Flasmo ? "Flasmo" : "Flashpeek"; }

std::vector<std::string> TermToolArgs(TermTool tool, const TermToolLink& link, std::int32_t device) {
  // A switch and its value share one argument: port 7000 gives "-h7000".
  std::vector<std::string> args = {
      "-l" + vexo::ToUtf8(link.server.Text()),
      "-h" + std::to_string(link.port),
      "-i" + std::to_string(link.unit),
      "-k",
      (tool == TermTool::Flasmo ? "-d" : "-t") + std::to_string(device),
  };
  if (link.viaServer) {
    args.push_back("-u");
    args.push_back("-c" + vexo::ToUtf8(link.dispServer.Text()));
  }
  return args;
}

std::string TermToolInput(const CLinkKey& key) { return vexo::ToUtf8(key.ToHex()) + "\r\n"; }
