#pragma once
// What the tests of Setrano's pages and sheet share: a Setrano over a folder of its own (profile
// and logs), and a save with every question answered yes, run until it ends (or 20 s are over).
#include <QApplication>
#include <chrono>

#include <gtest/gtest.h>

#include "platform/environment/Environment.h"
#include "platform/testsupport/TempDir.h"
#include "tools/configurator/widgets/SetranoDlg.h"

class SetranoAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexo::SetEnvironmentValue("VEXO_HOME", m_dir.Path().string());
    m_app.InitInstance({m_dir.Path(), m_dir.Path(), {}, nullptr, {1, 0, 0, 0}});
  }
  void TearDown() override { m_app.ExitInstance(); }

  vexo::test::TempDir m_dir;
  CToolApp m_app{ToolKind::Setrano};
};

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
