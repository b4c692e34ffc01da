/*
 * Lists serial devices by walking the class folder with error codes instead of exceptions; an
 * error midway ends the walk and keeps the ports found so far.
 */
#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/serial/SerialPort.h"

namespace vexo {

std::vector<std::string> ListSerialPorts(const std::filesystem::path& ttyClass) {
  std::vector<std::string> ports;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(ttyClass, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path tty = it->path();
    std::error_code linkEc;
    // Virtual terminals and pseudo-terminals have no device behind them.
    if (!std::filesystem::exists(tty / "device", linkEc)) continue;
    std::ifstream type(tty / "type");
    int uart = -1;
    // A missing or unreadable type doesn't exclude the port; only a read 0 does.
    if (type >> uart && uart == 0) continue;
    ports.push_back("/dev/" + tty.filename().string());
  }
  std::sort(ports.begin(), ports.end());
  return ports;
}

}  // namespace vexo
