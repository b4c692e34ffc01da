/*
 * Checks how descriptor texts are read from raw cp1251 bytes, and that written texts read back at
 * the address the unit's type selects.
 */
#include "tools/configurator/Descriptor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Descriptor, ReadsWhatTheUnitHolds) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;  // from the field's start; the rest erased
    const wchar_t* want;
  };
  // 0xFF is also a cp1251 letter, so a single one before more text must survive, while the erased
  // tail after "ABC" ends the text. Zeros and controls turn into blanks, and those at the end are
  // dropped.
  const Case cases[] = {{"erased", {}, L""},
                        {"short text, then erased", {'A', 'B', 'C'}, L"ABC"},
                        {"zeros and controls as blanks", {'A', 0, 9, 'B', 0}, L"A  B"},
                        {"cp1251", {0xCB, 0xC8, 0xD4, 0xD2}, L"ЛИФТ"},
                        {"a lone 0xFF stays", {'A', 0xFF, 'B'}, L"A\u044FB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    image.SetParamByte(256, c.bytes);
    EXPECT_EQ(ReadDescriptor(image, 256, kMakerDescriptor), c.want);
  }
}

TEST(Descriptor, RoundTripsAtTheUnitsPlace) {
  for (const std::uint8_t type : {6, 14}) {
    SCOPED_TRACE(int(type));
    CParamImage image;
    std::vector<std::uint8_t> ident(17, 0);
    ident[0] = type;
    ident[10] = 1;
    image.TakeIdentification(ident);
    const std::size_t b = image.DescriptorAddress();
    EXPECT_EQ(b, type == 14 ? 384u : 256u);
    WriteDescriptor(image, b, kMakerDescriptor, L"ЗАО Лифт");
    // The 70 letters exceed the field, so the read below expects the first 64.
    WriteDescriptor(image, b + kMakerDescriptor, kUserDescriptor, std::wstring(70, L'ж'));
    EXPECT_EQ(ReadDescriptor(image, b, kMakerDescriptor), L"ЗАО Лифт");
    EXPECT_EQ(ReadDescriptor(image, b + kMakerDescriptor, kUserDescriptor), std::wstring(64, L'ж'));
    // The maker's text takes 8 bytes, one per letter, so byte 8 is the first behind it.
    EXPECT_EQ(image.Byte(b + 8), 0);  // zero-padded
    EXPECT_EQ(image.Byte(b), 0xC7);   // "З" in cp1251
  }
}

}  // namespace
