#include <fstream>

#include <gtest/gtest.h>

#include "platform/serial/SerialPort.h"
#include "platform/testsupport/TempDir.h"

namespace {

// A class folder as the kernel shows it: a tty with a device link, optionally a UART type.
void AddTty(const std::filesystem::path& root, const std::string& name, bool device, int type = -1) {
  const auto dir = root / name;
  std::filesystem::create_directories(dir);
  if (device) std::filesystem::create_directory_symlink(root, dir / "device");
  if (type >= 0) std::ofstream(dir / "type") << type << "\n";
}

TEST(ListSerialPorts, ListsTtysWithHardwareInNameOrder) {
  vexo::test::TempDir dir;
  AddTty(dir.Path(), "ttyUSB0", true);
  AddTty(dir.Path(), "ttyS1", true, 0);  // an empty legacy slot
  AddTty(dir.Path(), "ttyS0", true, 4);
  AddTty(dir.Path(), "tty3", false);  // a virtual terminal
  AddTty(dir.Path(), "ttyACM0", true);
  EXPECT_EQ(vexo::ListSerialPorts(dir.Path()),
            (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"}));
  EXPECT_TRUE(vexo::ListSerialPorts(dir / "missing").empty());
}

}  // namespace
