#include "printforms/text/Pages.h"

std::vector<StyledDoc> SplitPages(const StyledDoc& doc) {
  std::vector<StyledDoc> pages(1);
  pages.back().paras.clear();
  for (std::size_t i = 0; i < doc.paras.size(); ++i) {
    StyledPara para = doc.paras[i];
    const bool last = i + 1 == doc.paras.size();
    bool feed = false;
    if (!last && !para.runs.empty() && !para.runs.back().object && !para.runs.back().text.empty() &&
        para.runs.back().text.back() == L'\f') {
      feed = true;
      para.runs.back().text.pop_back();
      if (para.runs.back().text.empty()) para.runs.pop_back();
    }
    // A page that holds only the form feed's own paragraph holds nothing else of it.
    if (!(feed && para.runs.empty() && !pages.back().paras.empty())) pages.back().paras.push_back(std::move(para));
    if (feed) {
      pages.emplace_back();
      pages.back().paras.clear();
    }
  }
  for (auto& page : pages)
    if (page.paras.empty()) page.paras.emplace_back();
  // Text that ends in a form feed starts no empty sheet after it.
  if (pages.size() > 1 && pages.back().PlainText().empty()) pages.pop_back();
  return pages;
}

SheetBands BandsOfSheet(int index, int count, const PageLayout& layout) {
  return {layout.header > 0 && index > 0, layout.footer > 0 && index + 1 < count};
}
