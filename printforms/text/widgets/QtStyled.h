#pragma once
// Formex's formatted text in and out of a QTextDocument: the character and paragraph formats,
// bullets as a disc list, embedded objects as pictures that keep the name they are written with.
// Indents and spacing keep their twips in the formats, so that nothing is lost to the rounding of
// the view's pixels. GUI thread.
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>

#include "printforms/text/StyledText.h"

// Twips to the view's pixels (96 to the inch) and back.
qreal TwipsToPixels(int twips);

QTextCharFormat ToQt(const CharFormat& f);
CharFormat FromQt(const QTextCharFormat& f);
QTextBlockFormat ToQt(const ParaFormat& f);
ParaFormat FromQt(const QTextBlockFormat& f, bool bullets);

// Replaces the document's content, leaving it unmodified.
void FillDocument(QTextDocument& doc, const StyledDoc& styled);
// Appends at the cursor (the header and footer readers, an inserted object).
void InsertStyled(QTextCursor& cursor, const StyledDoc& styled);
StyledDoc ReadDocument(const QTextDocument& doc);

// The picture an object is shown as: its file's picture, or its name drawn in a frame.
QImage ObjectPicture(const StyledRun& object);
QTextImageFormat ObjectFormat(QTextDocument& doc, const StyledRun& object);
