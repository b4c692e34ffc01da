#pragma once
// The seven document templates of the console's child windows, in the order start-up registers
// them: the template's number (also its title string), the document's title string, the frame's
// kind for its first placement and the root attribute that remembers it. Plain values.
#include <cstdint>
#include <span>
#include <string_view>

#include "console/shell/Placement.h"

enum class DocKind { kTree, kTab, kBlk, kGrp, kStreet, kProvider, kLog };

struct DocTemplate {
  DocKind kind;
  std::uint32_t id;       // resource number: the template string
  std::uint32_t titleId;  // the document's title
  FrameKind frame;
  const wchar_t* placementAttr;
  int viewKind;  // the dispatch point's view kind it shows (0: tree or journal)
};

std::span<const DocTemplate> DocTemplates();
const DocTemplate& TemplateOf(DocKind kind);
// The lift view of a dispatch point's view kind (2 block, 3 state table, 5 groups, 6 streets,
// 7 providers); null for any other.
const DocTemplate* TemplateOfViewKind(int viewKind);
