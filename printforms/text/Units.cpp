/*
 * Converts paper and indent lengths between hundredths of a millimetre, millimetres and twips, at
 * 2540 hundredths to 1440 twips.
 */
#include "printforms/text/Units.h"

#include <cmath>

int HmmToTwips(int hmm) {
  // Widened first so the product cannot overflow int; 1000 gives 566, remainder 6, hence 570.
  const long long twips = static_cast<long long>(hmm) * 1440 / 2540;
  const long long rest = twips % 10;
  long long tens = twips - rest;
  if (rest >= 5) tens += 10;
  if (rest <= -5) tens -= 10;
  return static_cast<int>(tens);
}

int TwipsToMm(int twips) { return static_cast<int>(std::lround(twips * 2540.0 / 144000)); }

int MmToTwips(int mm) { return static_cast<int>(std::lround(mm * 144000.0 / 2540)); }

double SpacingTwipsToMm(int twips) { return twips * 2540.0 / 1440 / 100; }

int SpacingMmToTwips(double mm) { return static_cast<int>(std::lround(mm * 144000.0 / 2540)); }
