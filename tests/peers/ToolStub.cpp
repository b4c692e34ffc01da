// A service tool stand-in: laid into a program tree under a tool's name, it writes what it was
// started with beside itself ("<program>.record"): its arguments one a line, then its standard
// input read to end of file, then the descriptors it holds open. With a reply file beside it
// ("<program>.reply": an exit code on its first line, then bytes) it plays a generator instead:
// standard input is left alone, the bytes go into the file named by its "-o" argument and it
// ends with that code.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  const std::string self = std::filesystem::absolute(argv[0]).string();
  std::ifstream reply(self + ".reply", std::ios::binary);
  int code = 0;
  std::string input;
  if (reply) {
    std::string first;
    std::getline(reply, first);
    code = std::atoi(first.c_str());
    const std::string bytes((std::istreambuf_iterator<char>(reply)), std::istreambuf_iterator<char>());
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]).rfind("-o", 0) == 0) std::ofstream(argv[i] + 2, std::ios::binary) << bytes;
  } else {
    input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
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
  const std::string out = self + ".record";
  std::ofstream f(out + ".tmp", std::ios::binary);
  f << "args";
  for (int i = 1; i < argc; ++i) f << "\n" << argv[i];
  f << "\nstdin " << input.size() << "\n" << input << "\nfds " << fds << "\n";
  f.close();
  std::filesystem::rename(out + ".tmp", out);
  return code;
}
