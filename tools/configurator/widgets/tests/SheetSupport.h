#pragma once
// What the tests of Setrano's sheet share: a save with every question answered yes, run until it
// ends (or 20 s are over).
#include <QApplication>
#include <chrono>

#include "tools/configurator/widgets/SetranoDlg.h"

// The save's end state; idle when it did not start.
inline CParamSave::State SaveAnsweringYes(CSetranoDlg& dlg) {
  struct Yes final : ISaveUi {
    void Warn(std::uint32_t) override {}
    void Inform(std::uint32_t) override {}
    bool Ask(std::uint32_t) override { return true; }
  } yes;
  dlg.saveUi = &yes;
  dlg.SaveParams();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (dlg.Save() && dlg.Save()->GetState() == CParamSave::State::kWriting &&
         std::chrono::steady_clock::now() < end)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  dlg.saveUi = nullptr;
  return dlg.Save() ? dlg.Save()->GetState() : CParamSave::State::kIdle;
}
