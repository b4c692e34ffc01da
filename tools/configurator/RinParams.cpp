/*
 * Moves the announcer's five bytes between the image and RinFields, and builds the sound test's
 * data from the same fields. ReadRin brings gain and languages into their index ranges but leaves
 * the floors as stored, so CheckRin belongs before WriteRin.
 */
#include "tools/configurator/RinParams.h"

#include <algorithm>

const std::array<const wchar_t*, 30> kRinLanguages = {
    L"off", L"DEU", L"ARA", L"SPA", L"CAT", L"CHE", L"DAN", L"SLO", L"BAQ", L"FLA",
    L"FRA", L"GRE", L"HEB", L"HUN", L"ENG", L"ITA", L"LIT", L"NOR", L"POL", L"POR",
    L"RUS", L"SWE", L"TUR", L"UKR", L"KAZ", L"LAT", L"TAT", L"TKM", L"CHN", L"----"};

namespace {

// Bytes from 29 to 255 share the last list entry, and LanguageByte writes that entry as 255, so a
// stored 40 comes back as 255.
int Language(std::uint8_t b) { return std::min<int>(b, kRinNoLanguage); }
std::uint8_t LanguageByte(int index) {
  return index >= kRinNoLanguage ? 255 : static_cast<std::uint8_t>(index);
}

}  // namespace

RinFields ReadRin(const CParamImage& image) {
  RinFields f;
  // An erased gain byte (0xFF) is read as 15.
  f.gain = std::clamp<int>(image.Byte(kRinAddress), 0, kRinGainMax);
  f.first = Language(image.Byte(kRinAddress + 1));
  f.second = Language(image.Byte(kRinAddress + 2));
  f.floors = image.Byte(kRinAddress + 3);
  f.flags = image.Byte(kRinAddress + 4);
  f.floor0 = f.flags & 1;
  return f;
}

std::optional<PageError> CheckRin(const RinFields& f) { return CheckRange(f.floors, 0, kRinFloorsMax); }

// Bit 0 of the last byte comes from floor0 alone: flags 0xFF with floor0 false are written as
// 0xFE.
void WriteRin(CParamImage& image, const RinFields& f) {
  const std::uint8_t bytes[5] = {static_cast<std::uint8_t>(f.gain), LanguageByte(f.first),
                                 LanguageByte(f.second), static_cast<std::uint8_t>(f.floors),
                                 static_cast<std::uint8_t>((f.flags & 0xFE) | (f.floor0 ? 1 : 0))};
  image.SetParamByte(kRinAddress, bytes);
}

// Index 7 is the factor 1, and entries equally far from it are reciprocals, as 5/8 at 5 and 8/5 at
// 9; index 15 has no counterpart. An index outside the table gives 1/1.
std::pair<std::uint8_t, std::uint8_t> GainFactor(int gain) {
  static constexpr std::pair<std::uint8_t, std::uint8_t> kFactors[] = {
      {1, 5},   {10, 37}, {5, 16}, {2, 5}, {1, 2},  {5, 8},   {10, 13}, {1, 1},
      {13, 10}, {8, 5},   {2, 1},  {5, 2}, {16, 5}, {37, 10}, {5, 1},   {63, 10}};
  return gain >= 0 && gain <= kRinGainMax ? kFactors[gain] : std::pair<std::uint8_t, std::uint8_t>{1, 1};
}

std::vector<std::uint8_t> SoundTestData(const RinFields& f) {
  const auto [num, den] = GainFactor(f.gain);
  return {10, 0, 0, 0, 0, LanguageByte(f.first), LanguageByte(f.second), 0xFF, 0xFF, num, den};
}
