// A service tool stand-in: laid into a program tree under a tool's name, it writes what it was
// started with beside itself ("<program>.record"): its arguments one a line, then its standard
// input read to end of file, then the descriptors it holds open.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::string fds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::string name = entry.path().filename().string();
    // The listing's own descriptor is the one whose link is the fd folder itself.
    std::error_code linkError;
    const auto target = std::filesystem::read_symlink(entry.path(), linkError);
    if (target.string().find("/proc/") == 0 && target.string().find("/fd") != std::string::npos) continue;
    fds += name + " ";
  }
  const std::string out = std::filesystem::absolute(argv[0]).string() + ".record";
  std::ofstream f(out + ".tmp", std::ios::binary);
  f << "args";
  for (int i = 1; i < argc; ++i) f << "\n" << argv[i];
  f << "\nstdin " << input.size() << "\n" << input << "\nfds " << fds << "\n";
  f.close();
  std::filesystem::rename(out + ".tmp", out);
  return 0;
}
