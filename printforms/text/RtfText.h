#pragma once
// Rich text files (".rtf") of the subset Formex writes and reads back: the font and colour tables,
// \b \i \ul \strike \fs \cf \f, \par \pard \plain, \ql \qr \qc, \li \ri \fi \sl and bullets (\pn
// with \pnlvlblt); characters outside ASCII as \'hh in Windows-1251 or \u. Unknown control words
// and ignorable destinations are passed over, so that a file of another editor reads as its text
// and the formats of the subset. An embedded object is written as the ignorable destination
// "\*\formexobject" with its name. Plain functions, any thread; bad input is never an error.
#include <filesystem>
#include <string>
#include <string_view>

#include "printforms/text/CodedText.h"
#include "printforms/text/StyledText.h"

// Whether the file is rich text (".rtf" in any case) rather than coded text.
bool IsRichTextFile(const std::filesystem::path& file);

std::string WriteRtf(const StyledDoc& doc);
StyledDoc ReadRtf(std::string_view rtf, const ObjectFinder& find);
// With the page set-up: the paper size and margins (\paperw \paperh \margl \margr \margt \margb
// in twips, read back in whole millimetres) and \landscape; what the file leaves out stays.
std::string WriteRtf(const StyledDoc& doc, const PageLayout& layout);
StyledDoc ReadRtf(std::string_view rtf, const ObjectFinder& find, PageLayout& layout);
