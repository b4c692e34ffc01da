/*
 * Lets dialog logic run in a test without a window. A test presets values by control number, hands
 * both objects to the logic, then reads back the public members: what was written, what was
 * disabled, which texts were shown or asked.
 */
#pragma once
// Controls and boxes of a dialog for the logic tests: the controls are values by number with
// their enabled state, the boxes are recorded and answered as told.
#include <map>
#include <string>
#include <vector>

#include "console/config/DialogExchange.h"

namespace vexo::testing {

class FakeControls : public DialogControls {
 public:
  std::wstring GetText(int c) const override {
    const auto i = texts.find(c);
    return i == texts.end() ? std::wstring() : i->second;
  }
  void SetText(int c, const std::wstring& t) override { texts[c] = t; }
  bool GetCheck(int c) const override {
    const auto i = checks.find(c);
    return i != checks.end() && i->second;
  }
  void SetCheck(int c, bool v) override { checks[c] = v; }
  // -1 means no item is chosen, also for a control never set.
  int GetIndex(int c) const override {
    const auto i = indexes.find(c);
    return i == indexes.end() ? -1 : i->second;
  }
  void SetIndex(int c, int v) override { indexes[c] = v; }
  void Enable(int c, bool e) override { enabled[c] = e; }
  void Focus(int c) override { focus = c; }
  bool Enabled(int c) const {
    const auto i = enabled.find(c);
    // A control the logic never touched counts as enabled, so only an explicit Enable with false
    // shows as disabled.
    return i == enabled.end() || i->second;
  }

  std::map<int, std::wstring> texts;
  std::map<int, bool> checks;
  std::map<int, int> indexes;
  std::map<int, bool> enabled;
  int focus = 0;
};

class FakeBoxes : public DialogBoxes {
 public:
  struct Box {
    std::wstring text;
    BoxIcon icon;
  };
  void Message(const std::wstring& text, BoxIcon icon) override { shown.push_back({text, icon}); }
  BoxAnswer AskYesNoCancel(const std::wstring& text) override {
    asked.push_back(text);
    return answer;
  }
  std::wstring LastText() const { return shown.empty() ? std::wstring() : shown.back().text; }

  // Given to every question until the test changes it.
  BoxAnswer answer = BoxAnswer::Yes;
  std::vector<std::wstring> asked;
  std::vector<Box> shown;
};

}  // namespace vexo::testing
