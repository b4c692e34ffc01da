// A stand-in for the form generator, laid into a test's folder as "Kolum": it writes its arguments
// one a line beside itself ("Kolum.record"), then, by the file "Kolum.how" beside it: "hang" waits
// until it is killed, "exit N" ends with N, "write TEXT" puts TEXT into the file of its -o switch
// and ends with 0. Without the file it ends with 0.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const std::filesystem::path self = std::filesystem::absolute(argv[0]);
  {
    std::ofstream record(self.string() + ".record", std::ios::binary);
    for (int i = 1; i < argc; ++i) record << argv[i] << "\n";
  }
  std::ifstream how(self.string() + ".how");
  std::string verb, rest;
  how >> verb;
  std::getline(how, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  if (verb == "hang")
    for (;;) ::pause();
  if (verb == "exit") return std::stoi(rest);
  if (verb == "write")
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]).rfind("-o", 0) == 0) std::ofstream(std::string(argv[i]).substr(2), std::ios::binary) << rest;
  return 0;
}
