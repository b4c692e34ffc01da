#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"

namespace {

// What the C library prints in the "C" locale: the figures the templates have always given.
std::wstring CPrintf(const std::string& pattern, double v) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, pattern.c_str(), v);
  return std::wstring(buf, buf + n);
}

const char* const kTemplates[] = {
    "%f", "%.2f", "%10.3f", "%-10.1f|", "%+f",   "% f",  "%010.2f", "%.0f", "%#.0f", "%e",      "%.3E",
    "%g", "%.3g", "%G",     "%#g",      "%#.3g", "%.0e", "%a",      "%.2a", "%A",    "%012.3e", "%+.1g"};
const double kValues[] = {0.0, -0.0, 2.5, -2.5, 1e-5, 123456789.125, 0.000123456, 1e300, 3.0};

}  // namespace

TEST(FormatFloat, RendersAsTheCLocalePrintf) {
  for (const char* pattern : kTemplates) {
    for (const double v : kValues) {
      SCOPED_TRACE(std::string(pattern) + " of " + std::to_string(v));
      const std::wstring wide(pattern, pattern + std::char_traits<char>::length(pattern));
      EXPECT_EQ(vexo::Format(wide.c_str(), v), CPrintf(pattern, v));
    }
  }
  EXPECT_EQ(vexo::Format(L"%f %F %e", std::stod("inf"), -std::stod("inf"), std::stod("nan")),
            L"inf -INF nan");
}

// A Qt program takes the user's locale, whose decimal point may be a comma: the templates must
// still print a point. The locale is built for the test when the machine has none.
TEST(FormatFloat, NeverPrintsTheLocalesDecimalComma) {
  vexo::test::TempDir temp;
  const std::string name = "ru_RU.UTF-8";
  if (!std::setlocale(LC_NUMERIC, name.c_str())) {
    const std::string cmd = "localedef -i ru_RU -f UTF-8 '" + (temp / name).string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      ::setenv("LOCPATH", temp.Path().c_str(), 1);
    }
    if (!std::setlocale(LC_NUMERIC, name.c_str())) {
      ::unsetenv("LOCPATH");
      GTEST_SKIP() << "no locale with a decimal comma";
    }
  }
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  const std::wstring got = vexo::Format(L"%f %.2e %g", 2.5, 2.5, 2.5);
  std::setlocale(LC_NUMERIC, "C");
  ::unsetenv("LOCPATH");
  ASSERT_EQ(std::string(probe), "2,5");  // the locale does use a comma
  EXPECT_EQ(got, L"2.500000 2.50e+00 2.5");
}

// The '#' form of %g reads the exponent of its own scientific draft; digits a longer conversion
// left behind the draft in the same buffer must not join it.
TEST(FormatFloat, TheAlternateGeneralFormReadsOnlyItsOwnExponent) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(vexo::Format(L"%.200f", 1.0 / 3.0).size(), 202u);
    EXPECT_EQ(vexo::Format(L"%#g", 2.5), L"2.50000");
  }
}
