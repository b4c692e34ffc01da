#pragma once
// Reading the tagged report data into the run's field tables. The data file holds first the
// document fields ("&" number ";" text), then records of record fields ("$" number ";" text) each
// ended by "@"; "\" keeps the next character as text, a ">" line before a record counts a break.
// The common file adds document fields the data file did not define; the first folder that
// defines one wins. Bad input never fails: an unfinished tag stays text, an unknown record field
// loses its text, a record cut short by the end of the file is no record.
#include "printforms/generator/KolumRun.h"

// Opens the input (kept open for the records); false when it cannot be opened.
bool ReadDocumentFields(KolumRun& run);
// True when a record was read, false at the end of the input.
bool ReadRowFields(KolumRun& run);
void ReadCommonFile(KolumRun& run);
