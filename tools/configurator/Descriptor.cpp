/*
 * Converts fixed-length ANSI text fields of the parameter image to and from wide strings. Reading
 * replaces control bytes and erased runs with blanks, then converts and trims; writing converts
 * first, so that the cut or zero-padding to the field's length counts ANSI bytes.
 */
#include "tools/configurator/Descriptor.h"

#include <vector>

#include "platform/text/Text.h"
#include "tools/common/ToolLineInfo.h"

std::wstring ReadDescriptor(const CParamImage& image, std::size_t address, std::size_t n) {
  std::vector<std::uint8_t> b(n + 2, 0);  // bytes beyond the field count as 0
  for (std::size_t i = 0; i < n; ++i) b[i] = image.Byte(address + i);
  std::vector<std::uint8_t> out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    // 0xFF is also a letter in Windows-1251, so a byte counts as erased only with two more 0xFF
    // behind it.
    if (b[i] < 32) out[i] = ' ';
    else if (b[i] == 0xFF && b[i + 1] == 0xFF && b[i + 2] == 0xFF) out[i] = ' ';
  }
  // The zero padding ends a run at the field's edge, so its last two bytes fail the test above and
  // are blanked here.
  if (n >= 3 && out[n - 3] == ' ' && out[n - 2] == 0xFF && out[n - 1] == 0xFF) out[n - 2] = out[n - 1] = ' ';
  return TrimBlanks(vexo::FromAnsi(std::string(out.begin(), out.end())));
}

void WriteDescriptor(CParamImage& image, std::size_t address, std::size_t n, const std::wstring& text) {
  std::string ansi = vexo::ToAnsi(text);
  ansi.resize(n, '\0');
  image.SetParamByte(address, std::span(reinterpret_cast<const std::uint8_t*>(ansi.data()), n));
}
