#pragma once
// Test support: a formatted document written out compactly, so that a table row can say what a
// reader must make of its input: "[para]" then "<char>text" per run, "|" between paragraphs.
#include <string>

#include "platform/text/Text.h"
#include "printforms/text/StyledText.h"

namespace formex_test {

inline std::string Dump(const CharFormat& f) {
  std::string s = vexo::ToUtf8(f.face) + "/" + std::to_string(f.sizeTwips);
  if (f.effects) s += "/e" + std::to_string(f.effects);
  if (f.colour) s += "/c" + std::to_string(*f.colour);
  if (f.charset != kCyrillicCharset) s += "/cs" + std::to_string(f.charset);
  return s;
}

inline std::string Dump(const ParaFormat& p) {
  if (p == ParaFormat{}) return "";
  return "[" + std::string(p.bullets ? "*" : "") + std::to_string(static_cast<int>(p.align)) + "," +
         std::to_string(p.startIndent) + "," + std::to_string(p.rightIndent) + "," + std::to_string(p.offset) +
         "," + std::to_string(p.lineSpacing) + "]";
}

inline std::string Dump(const StyledDoc& doc) {
  std::string s;
  for (std::size_t i = 0; i < doc.paras.size(); ++i) {
    if (i > 0) s += "|";
    s += Dump(doc.paras[i].format);
    for (const auto& r : doc.paras[i].runs) {
      if (r.object)
        s += "<obj " + vexo::ToUtf8(*r.object) + (r.objectFile ? " found" : "") + ">";
      else
        s += "<" + Dump(r.format) + ">" + vexo::ToUtf8(r.text);
    }
  }
  return s;
}

}  // namespace formex_test
