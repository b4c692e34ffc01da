/*
 * Starts the simulator, learns its port from its output and picks its lines apart as a word
 * followed by key=value fields. Line builds the matchers that WaitLines and Matching apply to the
 * lines PeerProcess has collected.
 */
#include "common/link/testsupport/UnitSimProcess.h"

#include <cstdlib>

namespace vexo::test {

UnitSimProcess::UnitSimProcess(const std::vector<std::string>& args)
    : m_peer(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_UnitSim", args) {
  if (WaitLines(Line("PORT"), 1)) {
    for (const auto& l : Lines())
      if (l.rfind("PORT ", 0) == 0) m_port = static_cast<std::uint16_t>(std::atoi(l.c_str() + 5));
  }
}

bool UnitSimProcess::WaitLines(const std::function<bool(const std::string&)>& match, std::size_t count,
                               std::chrono::milliseconds timeout) {
  return m_peer.WaitLines(match, count, timeout);
}

std::vector<std::string> UnitSimProcess::Matching(
    const std::function<bool(const std::string&)>& match) const {
  std::vector<std::string> out;
  for (const auto& l : Lines())
    if (match(l)) out.push_back(l);
  return out;
}

std::string FieldText(const std::string& line, const std::string& key) {
  // The leading space and the "=" keep a key from matching the tail of a longer one: "id" is not
  // found in " grid=5".
  const std::string tag = " " + key + "=";
  const auto at = line.find(tag);
  if (at == std::string::npos) return {};
  const auto start = at + tag.size();
  const auto end = line.find(' ', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

long Field(const std::string& line, const std::string& key) {
  const std::string text = FieldText(line, key);
  // An empty value, as in "id=", also gives -1.
  if (text.empty()) return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

std::function<bool(const std::string&)> Line(const std::string& word,
                                             std::vector<std::pair<std::string, long>> fields) {
  // Captures copies, so the matcher stays valid after the arguments are gone.
  return [word, fields](const std::string& line) {
    // For the word "PORT" this accepts "PORT 5000" and a bare "PORT", but not "PORTS 1".
    if (line.rfind(word + " ", 0) != 0 && line != word) return false;
    for (const auto& [key, value] : fields)
      if (Field(line, key) != value) return false;
    return true;
  };
}

}  // namespace vexo::test
