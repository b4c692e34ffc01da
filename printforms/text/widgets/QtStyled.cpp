/*
 * Translates between the styled document model and Qt's rich text in both directions. FillDocument
 * builds a QTextDocument through InsertStyled, and ReadDocument walks its blocks back into
 * paragraphs and runs, with the ToQt and FromQt pairs converting the formats on the way. Qt
 * measures in pixels and points, so the exact twips travel along as user properties of the block
 * format, and objects carry their name and file the same way on an image format. A change to one
 * direction needs its match in the other.
 */
#include "printforms/text/widgets/QtStyled.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QUrl>
#include <cmath>

namespace {

// Counted from UserProperty, where Qt leaves room for an application's own properties. The block
// values hold twips, the object values strings.
enum Property {
  kStartTwips = QTextFormat::UserProperty + 1,
  kRightTwips,
  kOffsetTwips,
  kSpacingTwips,
  kObjectName,
  kObjectFile,
};

// Red is the lowest byte: pure red is 255, and blue 128 alone is 128 << 16 = 8388608.
std::uint32_t ToColourRef(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

QColor FromColourRef(std::uint32_t v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

// A pixel length back in twips, unless the format still holds the twips it was made from.
int Twips(const QTextBlockFormat& f, int property, qreal pixels) {
  // The stored twips count only while they agree with the pixels. A length changed by other means
  // leaves the old property behind, and then the pixels decide; the tolerance of half a pixel is
  // 7.5 twips.
  if (f.hasProperty(property)) {
    const int twips = f.intProperty(property);
    if (std::abs(TwipsToPixels(twips) - pixels) < 0.5) return twips;
  }
  return static_cast<int>(std::lround(pixels * 15));
}

}  // namespace

// 1440 twips and 96 pixels to the inch make 15 twips a pixel.
qreal TwipsToPixels(int twips) { return twips / 15.0; }

QTextCharFormat ToQt(const CharFormat& f) {
  QTextCharFormat q;
  q.setFontFamilies({QString::fromStdWString(f.face)});
  // There are 20 twips to a point, so 200 gives 10.
  q.setFontPointSize(f.sizeTwips / 20.0);
  q.setFontWeight(f.effects & kBold ? QFont::Bold : QFont::Normal);
  q.setFontItalic(f.effects & kItalic);
  q.setFontUnderline(f.effects & kUnderline);
  q.setFontStrikeOut(f.effects & kStrikeout);
  // An unset foreground is how FromQt later knows that no colour was given.
  if (f.colour)
    q.setForeground(FromColourRef(*f.colour));
  else
    q.clearForeground();
  return q;
}

CharFormat FromQt(const QTextCharFormat& q) {
  CharFormat f;
  const QStringList families = q.fontFamilies().toStringList();
  // A format without a family or a point size keeps the defaults of CharFormat.
  if (!families.isEmpty() && !families.front().isEmpty()) f.face = families.front().toStdWString();
  // Nothing in the Qt format made by ToQt holds the charset, so it is derived from the face.
  f.charset = CharsetForFace(f.face);
  if (q.fontPointSize() > 0) f.sizeTwips = static_cast<int>(std::lround(q.fontPointSize() * 20));
  f.effects = (q.fontWeight() >= QFont::Bold ? std::uint32_t(kBold) : 0u) | (q.fontItalic() ? std::uint32_t(kItalic) : 0u) |
              (q.fontUnderline() ? std::uint32_t(kUnderline) : 0u) | (q.fontStrikeOut() ? std::uint32_t(kStrikeout) : 0u);
  if (q.hasProperty(QTextFormat::ForegroundBrush) && q.foreground().style() != Qt::NoBrush)
    f.colour = ToColourRef(q.foreground().color());
  return f;
}

QTextBlockFormat ToQt(const ParaFormat& f) {
  QTextBlockFormat q;
  q.setAlignment(f.align == Align::kRight ? Qt::AlignRight : f.align == Align::kCentre ? Qt::AlignHCenter : Qt::AlignLeft);
  // The view's left margin is that of the further lines; the first line stands out by the offset.
  q.setLeftMargin(TwipsToPixels(f.startIndent + f.offset));
  // With a start of 850 and an offset of -283 the margin is 567 twips, and the first line begins
  // 283 further in, at 850 again.
  q.setTextIndent(TwipsToPixels(-f.offset));
  q.setRightMargin(TwipsToPixels(f.rightIndent));
  q.setProperty(kStartTwips, f.startIndent);
  q.setProperty(kRightTwips, f.rightIndent);
  q.setProperty(kOffsetTwips, f.offset);
  q.setProperty(kSpacingTwips, f.lineSpacing);
  // A spacing of 0 means Qt's single line height. FromQt reads a spacing back only from the
  // MinimumHeight type, so the two cases stay apart.
  if (f.lineSpacing > 0)
    q.setLineHeight(TwipsToPixels(f.lineSpacing), QTextBlockFormat::MinimumHeight);
  else
    q.setLineHeight(100, QTextBlockFormat::SingleHeight);
  return q;
}

ParaFormat FromQt(const QTextBlockFormat& q, bool bullets) {
  ParaFormat f;
  f.bullets = bullets;
  const auto align = q.alignment() & Qt::AlignHorizontal_Mask;
  f.align = align & Qt::AlignRight ? Align::kRight : align & Qt::AlignHCenter ? Align::kCentre : Align::kLeft;
  f.offset = Twips(q, kOffsetTwips, -q.textIndent());
  // Margin plus text indent is (start + offset) - offset, which is the start again.
  f.startIndent = Twips(q, kStartTwips, q.leftMargin() + q.textIndent());
  f.rightIndent = Twips(q, kRightTwips, q.rightMargin());
  if (q.lineHeightType() == QTextBlockFormat::MinimumHeight)
    f.lineSpacing = Twips(q, kSpacingTwips, q.lineHeight());
  return f;
}

QImage ObjectPicture(const StyledRun& object) {
  if (object.objectFile) {
    QImage picture(QString::fromStdString(object.objectFile->string()));
    if (!picture.isNull()) return picture;
  }
  // A file that is no picture (a document of another program) or was not found: its name.
  const QString name = QString::fromStdWString(object.object.value_or(L""));
  QFont font(QStringLiteral("Liberation Sans"), 9);
  const QFontMetrics metrics(font);
  // Leaves 6 pixels at each side of the name and 4 above and below it, with room for the frame.
  QImage picture(metrics.horizontalAdvance(name) + 12, metrics.height() + 8, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setPen(Qt::darkGray);
  p.drawRect(0, 0, picture.width() - 1, picture.height() - 1);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(picture.rect(), Qt::AlignCenter, name);
  return picture;
}

QTextImageFormat ObjectFormat(QTextDocument& doc, const StyledRun& object) {
  // Gives each object a URL of its own, so two objects with one name keep separate pictures. The
  // counter is shared by all documents and not locked, so calls belong on one thread.
  static int serial = 0;
  const QString url = QStringLiteral("formex-object:%1").arg(++serial);
  const QImage picture = ObjectPicture(object);
  doc.addResource(QTextDocument::ImageResource, QUrl(url), picture);
  QTextImageFormat f;
  // Puts the run's character format on the image, from which ReadDocument takes it back.
  f.merge(ToQt(object.format));
  f.setName(url);
  f.setWidth(picture.width());
  f.setHeight(picture.height());
  // The image name is the generated URL, so the object's own name needs a property to be read back
  // from.
  f.setProperty(kObjectName, QString::fromStdWString(object.object.value_or(L"")));
  if (object.objectFile) f.setProperty(kObjectFile, QString::fromStdString(object.objectFile->string()));
  return f;
}

void InsertStyled(QTextCursor& cursor, const StyledDoc& styled) {
  QTextDocument& doc = *cursor.document();
  for (std::size_t i = 0; i < styled.paras.size(); ++i) {
    const auto& para = styled.paras[i];
    // The first paragraph formats the block at the cursor and later ones open new blocks; a new
    // block for the first would leave an empty one ahead of it in a cleared document.
    if (i > 0)
      cursor.insertBlock(ToQt(para.format), ToQt(para.endFormat));
    else {
      cursor.setBlockFormat(ToQt(para.format));
      cursor.setBlockCharFormat(ToQt(para.endFormat));
    }
    if (para.format.bullets) {
      const QTextBlock previous = cursor.block().previous();
      // Bulleted paragraphs in a row share one list. The first one never joins a list that lies
      // before the insertion.
      if (i > 0 && previous.isValid() && previous.textList())
        previous.textList()->add(cursor.block());
      else
        cursor.createList(QTextListFormat::ListDisc);
    }
    for (const auto& run : para.runs) {
      if (run.object)
        cursor.insertImage(ObjectFormat(doc, run));
      else
        cursor.insertText(QString::fromStdWString(run.text), ToQt(run.format));
    }
  }
}

void FillDocument(QTextDocument& doc, const StyledDoc& styled) {
  doc.clear();
  QTextCursor cursor(&doc);
  cursor.beginEditBlock();
  InsertStyled(cursor, styled);
  cursor.endEditBlock();
  // With the edit block ended, the undo history and the modified flag are reset, so filling is
  // neither an undo step nor a change by the user.
  doc.clearUndoRedoStacks();
  doc.setModified(false);
}

StyledDoc ReadDocument(const QTextDocument& doc) {
  StyledDoc styled;
  // Cleared so that the result has one paragraph for each block and nothing ahead of them.
  styled.paras.clear();
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    StyledPara para;
    para.format = FromQt(block.blockFormat(), block.textList() != nullptr);
    para.endFormat = FromQt(block.charFormat());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat f = fragment.charFormat();
      if (f.isImageFormat()) {
        // Neighbouring images of equal format can form one fragment with a character for each, and
        // each becomes a run of its own.
        for (int k = 0; k < fragment.length(); ++k) {
          StyledRun run;
          run.format = FromQt(f);
          run.object = f.property(kObjectName).toString().toStdWString();
          if (f.hasProperty(kObjectFile))
            run.objectFile = std::filesystem::path(f.property(kObjectFile).toString().toStdString());
          para.runs.push_back(std::move(run));
        }
        continue;
      }
      StyledRun run;
      run.text = fragment.text().toStdWString();
      run.format = FromQt(f);
      // Qt splits text where formats differ, even in a property that CharFormat does not hold;
      // joining runs of equal format undoes that. An object between two texts keeps them apart.
      if (!para.runs.empty() && !para.runs.back().object && para.runs.back().format == run.format)
        para.runs.back().text += run.text;
      else
        para.runs.push_back(std::move(run));
    }
    styled.paras.push_back(std::move(para));
  }
  // The result has at least one paragraph.
  if (styled.paras.empty()) styled.paras.emplace_back();
  return styled;
}
