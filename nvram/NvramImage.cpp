/*
 * Lays the 64 bytes out as four rows of sixteen hex values, plain or starred against a second
 * image; the leading line feed puts the first row below whatever text the caller logs before it.
 */
#include "nvram/NvramImage.h"

#include "platform/text/Format.h"

namespace vexo::nvram {

std::wstring ImageToText(const NvramImage& image) {
  std::wstring out = L"\n";
  for (std::size_t i = 0; i < image.size(); ++i) {
    out += vexo::Format(L" %02X ", image[i]);
    if (i % 16 == 15) out += L"\n";
  }
  return out;
}

std::wstring ImageDiffText(const NvramImage& image, const NvramImage& other) {
  std::wstring out = L"\n";
  for (std::size_t i = 0; i < image.size(); ++i) {
    out += vexo::Format(L"%s%02X ", std::wstring(image[i] != other[i] ? L"*" : L" "), image[i]);
    if (i % 16 == 15) out += L"\n";
  }
  return out;
}

}  // namespace vexo::nvram
