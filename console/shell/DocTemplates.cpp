/*
 * Looks up fixed per-kind document settings by linear scan; results point into a constant table
 * that lives as long as the program.
 */
#include "console/shell/DocTemplates.h"

#include <array>

namespace {

constexpr std::array<DocTemplate, 7> kTemplates = {{
    {DocKind::kTree, 182, 33173, FrameKind::kTree, L"TreePos", 0},
    {DocKind::kTab, 183, 33194, FrameKind::kLiftView, L"TabPos", 3},
    {DocKind::kBlk, 205, 33193, FrameKind::kLiftView, L"TabPos", 2},
    {DocKind::kGrp, 207, 33413, FrameKind::kLiftView, L"TabPos", 5},
    {DocKind::kStreet, 208, 33414, FrameKind::kLiftView, L"TabPos", 6},
    {DocKind::kProvider, 209, 33417, FrameKind::kLiftView, L"TabPos", 7},
    {DocKind::kLog, 184, 33406, FrameKind::kJournal, L"LogPos", 0},
}};

}  // namespace

std::span<const DocTemplate> DocTemplates() { return kTemplates; }

const DocTemplate& TemplateOf(DocKind kind) {
  for (const auto& t : kTemplates) {
    if (t.kind == kind) return t;
  }
  // A kind without a row gets the tree's, so row order matters here.
  return kTemplates[0];
}

const DocTemplate* TemplateOfViewKind(int viewKind) {
  // Two rows hold 0, so without this test 0 would match the tree; 5 finds kGrp, 4 gives null.
  if (viewKind == 0) return nullptr;
  for (const auto& t : kTemplates) {
    if (t.viewKind == viewKind) return &t;
  }
  return nullptr;
}
