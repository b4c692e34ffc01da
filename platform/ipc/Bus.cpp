/*
 * Reads the small set of D-Bus signatures the bus supports and checks value lists against them.
 * Matches splits the signature and then compares each value's variant kind with its type.
 */
#include "platform/ipc/Bus.h"

namespace vexo::ipc {

// An empty signature is valid and gives no types, so only ok tells it from an unsupported one.
std::vector<std::string> SplitSignature(const std::string& signature, bool& ok) {
  std::vector<std::string> out;
  ok = true;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == 'i' || c == 'u' || c == 'x' || c == 'd' || c == 's') {
      out.emplace_back(1, c);
    } else if (c == 'a' && i + 1 < signature.size() && (signature[i + 1] == 'y' || signature[i + 1] == 'u')) {
      // An array takes two characters: "uay" gives "u", then "ay". An "a" at the end is
      // unsupported.
      out.push_back(signature.substr(i, 2));
      ++i;
    } else {
      ok = false;
      return {};
    }
  }
  return out;
}

namespace {

bool Fits(const Value& v, const std::string& type) {
  if (type == "i") return std::holds_alternative<std::int32_t>(v);
  if (type == "u") return std::holds_alternative<std::uint32_t>(v);
  if (type == "x") return std::holds_alternative<std::int64_t>(v);
  if (type == "d") return std::holds_alternative<double>(v);
  if (type == "s") return std::holds_alternative<std::string>(v);
  if (type == "ay") return std::holds_alternative<std::vector<std::uint8_t>>(v);
  if (type == "au") return std::holds_alternative<std::vector<std::uint32_t>>(v);
  return false;
}

}  // namespace

bool Matches(const Values& values, const std::string& signature) {
  bool ok = false;
  const auto types = SplitSignature(signature, ok);
  // The counts must agree before the loop may index both lists.
  if (!ok || types.size() != values.size()) return false;
  for (std::size_t i = 0; i < types.size(); ++i)
    if (!Fits(values[i], types[i])) return false;
  return true;
}

}  // namespace vexo::ipc
