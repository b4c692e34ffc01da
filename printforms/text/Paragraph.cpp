/*
 * Converts between paragraph formats in twips and the dialog's values in millimetres.
 * ShowParagraphs reduces the chosen paragraphs to what they share, and AcceptParagraph lays the
 * values over one old format. AcceptParagraph checks no ranges itself, so ValidateParagraph has to
 * pass the values first.
 */
#include "printforms/text/Paragraph.h"

#include "printforms/text/Units.h"

namespace {

// The attribute when every paragraph has the same.
template <typename T, typename Get>
std::optional<T> Uniform(const std::vector<ParaFormat>& paras, Get get) {
  // front() below needs at least one paragraph.
  if (paras.empty()) return std::nullopt;
  const T first = get(paras.front());
  for (const auto& p : paras)
    if (get(p) != first) return std::nullopt;
  return first;
}

}  // namespace

ParagraphValues ShowParagraphs(const std::vector<ParaFormat>& paras) {
  ParagraphValues v;
  v.bullets = Uniform<bool>(paras, [](const ParaFormat& p) { return p.bullets; }).value_or(false);
  if (auto left = Uniform<int>(paras, [](const ParaFormat& p) { return p.startIndent + p.offset; }))
    v.left = TwipsToMm(*left);
  if (auto right = Uniform<int>(paras, [](const ParaFormat& p) { return p.rightIndent; })) v.right = TwipsToMm(*right);
  if (auto first = Uniform<int>(paras, [](const ParaFormat& p) { return -p.offset; })) v.firstLine = TwipsToMm(*first);
  if (auto spacing = Uniform<int>(paras, [](const ParaFormat& p) { return p.lineSpacing; }))
    v.spacing = SpacingTwipsToMm(*spacing);
  // Without a shared alignment the value stays -1, which AcceptParagraph matches to none of its
  // cases.
  if (auto align = Uniform<Align>(paras, [](const ParaFormat& p) { return p.align; }))
    v.align = *align == Align::kRight ? 1 : *align == Align::kCentre ? 2 : 0;
  return v;
}

ParaFormat AcceptParagraph(const ParagraphValues& v, const ParaFormat& old) {
  ParaFormat p = old;
  p.bullets = v.bullets;
  p.startIndent = MmToTwips(v.left) + MmToTwips(v.firstLine);
  p.offset = -MmToTwips(v.firstLine);
  p.rightIndent = MmToTwips(v.right);
  if (v.align == 0) p.align = Align::kLeft;
  if (v.align == 1) p.align = Align::kRight;
  if (v.align == 2) p.align = Align::kCentre;
  // Anything up to 0.001 mm counts as zero, which is single spacing.
  p.lineSpacing = v.spacing > 0.001 ? SpacingMmToTwips(v.spacing) : 0;
  return p;
}

std::optional<std::wstring> ValidateParagraph(const ParagraphValues& v) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(v.spacing >= 0 && v.spacing <= 100)) return L"Межстрочный интервал: от 0 до 100 мм";
  const int limit = 1000;  // a metre either way is past any page
  for (int mm : {v.left, v.right, v.firstLine})
    if (mm < -limit || mm > limit) return L"Отступ: от -1000 до 1000 мм";
  return std::nullopt;
}
