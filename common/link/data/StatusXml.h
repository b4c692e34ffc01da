#pragma once
// The server's lift status text: one "Status" element (or several) of "Lift" elements whose
// attributes carry each lift's state as hexadecimal texts. This reads the text into plain records;
// applying them to the lifts belongs to the object tree.
//
// The text comes from the server: a text that is not XML gives no record and an error; a
// "Lift" whose ID does not read as a 32-bit number ends the walk there with an error, the records
// before it kept. Any thread; nothing shared.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/link/errors/ErrorXML.h"

namespace vexo {

// At most this many bytes are taken from one attribute.
inline constexpr std::size_t kStatusBytes = 64;

using StatusBytes = std::array<std::uint8_t, kStatusBytes>;

// Two characters a byte, each pair read as a hexadecimal number (its low 8 bits; a pair that does
// not read gives 0); a last lone character is read alone. Stops at the end of the text or after
// 64 bytes. The bytes past the count are left as they were.
std::size_t HexToBytes(std::wstring_view text, StatusBytes& out);

struct LiftStatusAttr {
  StatusBytes bytes{};
  std::size_t count = 0;
};

struct LiftStatusXml {
  std::int32_t id = 0;  // the lift's IdDB
  std::optional<LiftStatusAttr> sost, pic, typ, srv;
};

struct StatusTextParse {
  std::vector<LiftStatusXml> lifts;  // in document order
  std::optional<ErrorXML> error;     // the walk ended here
};

StatusTextParse ParseStatusText(std::wstring_view text);

}  // namespace vexo
