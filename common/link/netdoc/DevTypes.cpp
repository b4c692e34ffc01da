/*
 * Turns numeric codes into display texts. DevTypeName picks a string number by unit type, and for
 * some types refines it by the model, adds the controller's name or hands over to TermDevName. The
 * tables are indexed by code, so the position of an entry is its meaning and new entries must not
 * shift old ones. The chip names are fixed texts outside the string tables.
 */
#include "common/link/netdoc/DevTypes.h"

#include <array>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Dev.h"
#include "platform/text/Format.h"

namespace {

// String numbers of the controller names by model code; 0 for a code without one.
constexpr std::array<std::uint32_t, 130> kControllerStrings = {
    41243, 41244, 41245, 41246, 41248, 41249, 41250, 41251, 41252, 41253, 41254, 41255, 41256, 41257, 41258,
    41259, 41260, 41261, 41262, 41263, 41264, 41265, 41266, 41267, 41268, 41269, 41270, 41271, 41272, 41273,
    41274, 41247, 41275, 41276, 41277, 41278, 41279, 41280, 41281, 41282, 41283, 41284, 41285, 41286, 41287,
    41311, 41312, 41313, 41314, 41315, 41316, 41317, 41320, 41323, 41335, 41338, 41341, 41344, 41326, 41329,
    41347, 41332, 41350, 41369, 41370, 41371, 41372, 41373, 41374, 41375, 41376, 41377, 41382, 41383, 41386,
    43132, 43133, 41389, 41392, 43298, 43323, 43324, 43325, 43326, 43327, 43328, 43501, 43502, 43503, 43504,
    43505, 43506, 43507, 43508, 43509, 43510, 0,     43511, 43603, 43604, 43605, 43606, 43607, 43608, 43609,
    43617, 43618, 43619, 43850, 43012, 43013, 43014, 43015, 43016, 43017, 43018, 43019, 43020, 43021, 43022,
    43035, 43036, 43037, 43038, 43039, 43046, 43047, 43048, 43049, 43050};

// Entry 0 belongs to code 2 and entry 35 to code 37; the range test and the offset in TermDevName
// must change together with this table.
constexpr std::array<std::uint32_t, 36> kTermDevStrings = {
    43006, 43007, 43473, 43474, 43475, 43476, 43477, 43478, 43610, 43611, 43612, 43613,
    43614, 43851, 43852, 43853, 43008, 43009, 43010, 43011, 43023, 43024, 43040, 43041,
    43042, 43043, 43044, 43045, 43051, 43052, 43053, 43054, 43055, 43056, 43057, 43058};

constexpr std::uint32_t kTerminalV7 = 43310;

std::wstring WithController(std::uint32_t id, int model) {
  return StrFromRes(id) + L" " + ControllerName(model);
}

}  // namespace

std::wstring ControllerName(int code) {
  // Codes 130 and 131 lie just past the table, which ends at 129, and have fixed names that are
  // not translated.
  if (code == 130) return L"KONEL";
  if (code == 131) return L"THYSSEN H300";
  // The range is tested before the table is read, and a zero entry counts as no name: code 96
  // gives " (96)".
  if (code >= 0 && code < static_cast<int>(kControllerStrings.size()) && kControllerStrings[code] != 0)
    return StrFromRes(kControllerStrings[code]);
  return vexo::Format(L" (%d)", code);
}

std::wstring TermDevName(int code, bool& found) {
  // The caller needs the flag because the numbered text alone does not say what kind of thing it
  // numbers.
  found = code >= 2 && code <= 37;
  if (found) return StrFromRes(kTermDevStrings[code - 2]);
  return vexo::Format(L" (%d)", code);
}

std::wstring DevTypeName(int type, int model, int termCode) {
  switch (type) {
    case 4:
      return StrFromRes(41009);
    case 6:
      return StrFromRes(41000);
    case 7:
      return StrFromRes(41001);
    case 8:
      // Models 1 to 6 and 7 to 9 have their own texts; any other model, 0 included, takes the
      // third.
      return StrFromRes(model >= 1 && model <= 6 ? 41002 : model >= 7 && model <= 9 ? 41003 : 41004);
    case 9:
      return StrFromRes(41005);
    case 10:
      // Only models 1 and 3 are told apart here; model 2 and the rest share the last text.
      return StrFromRes(model == 1 ? 41006 : model == 3 ? 41007 : 41008);
    case 11:
      return WithController(41040, model);
    case 12:
      return WithController(41071, model);
    case 13: {
      bool found = false;
      std::wstring name = TermDevName(termCode, found);
      // An unknown code is put behind the general terminal text, so 40 gives that text followed by
      // " (40)".
      return found ? name : StrFromRes(kTerminalV7) + name;
    }
    case 14:
      return WithController(41242, model);
    case 16:
      return StrFromRes(41072);
    case 18:
      return StrFromRes(41073);
    case 19:
      return StrFromRes(41296);
    default:
      // Types without a case show both numbers; a record after CDev::Reset reads "(0) (0)".
      return vexo::Format(L"(%d) (%d)", type, model);
  }
}

std::wstring DevTypeName(const CDev& dev) { return DevTypeName(dev.Type, dev.Model, dev.TermCode); }

std::wstring ChipNameByCode(int code) {
  static constexpr const wchar_t* kNames[] = {L"AT89S8252", L"uPSD", L"CM3"};
  // The bound follows the array, so a name added at the end needs no other change; a negative code
  // falls through to the number.
  if (code >= 0 && code < static_cast<int>(std::size(kNames))) return kNames[code];
  return vexo::Format(L"%d", code);
}

std::wstring CodecChipNameByCode(int code) {
  static constexpr const wchar_t* kNames[] = {L"-", L"CMX", L"CT8022", L"STM32F103", L"STM32F405"};
  // Code 0 has the name "-", so it never shows as a number, while 5 gives "5".
  if (code >= 0 && code < static_cast<int>(std::size(kNames))) return kNames[code];
  return vexo::Format(L"%d", code);
}
