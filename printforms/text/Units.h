#pragma once
// The units of Formex's view: page sizes come in hundredths of a millimetre and are kept in twips
// rounded to tens; the paragraph dialog shows indents in whole millimetres and the line spacing in
// millimetres. Conversions back to twips round to the nearest twip. Any thread.

// × 1440 / 2540, then to the nearest multiple of 10 (a remainder of 5 or more away from zero).
int HmmToTwips(int hmm);
// The nearest whole millimetres of an indent and the twips of a millimetre count.
int TwipsToMm(int twips);
int MmToTwips(int mm);
// The line spacing in millimetres and back.
double SpacingTwipsToMm(int twips);
int SpacingMmToTwips(double mm);
