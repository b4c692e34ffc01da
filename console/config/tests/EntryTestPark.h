#pragma once
// A working root loaded from a structure text, for the list and house tests: its lifts are the
// console's working lifts, so they name themselves as the console does.
#include <string>

#include "console/model/LiftViews.h"
#include "console/model/Root.h"
#include "console/model/tests/RecordingShell.h"
#include "platform/messages/tests/RecordingSink.h"

namespace vexo::test {

struct EntryTestPark {
  struct NoViews : LiftViews {
    CDrawLift* OpenView(LiftViewKind) const override { return nullptr; }
  };
  EntryTestPark() : root(RootEnv{&shell, &sink, &views}, nullptr) {}
  void Load(const std::wstring& text) {
    root.XMLCreateDoc();
    root.XMLLoadText(text);
  }
  // The n-th child of the node.
  template <typename T>
  static T& At(CNodeB& node, std::size_t i) {
    return *dynamic_cast<T*>(static_cast<CNodeTreeB&>(node).m_children.at(i));
  }
  // A house by point, street and house index.
  CHomeB& Home(std::size_t p, std::size_t s, std::size_t h) {
    return At<CHomeB>(At<CStreetB>(At<CPunctB>(root, p), s), h);
  }
  CLift& Lift(CHomeB& home, std::size_t i) { return At<CLift>(home, i); }
  std::wstring Text() const { return root.m_document.Text(XmlLayout::Raw); }

  testing::RecordingShell shell;
  test::RecordingSink sink;
  NoViews views;
  CRoot root;
};

}  // namespace vexo::test
