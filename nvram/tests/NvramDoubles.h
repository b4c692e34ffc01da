/*
 * Records what the code under test asks of its view and log, so that a test can compare it
 * afterwards. Calls with something to keep are appended in order to vectors, and calls without
 * arguments raise a counter. Nothing here resets itself, so a test that reuses an object sees the
 * sum of its calls.
 */
#pragma once
// A recording view and log for the NVRAM model and procedure.
#include <string>
#include <vector>

#include "nvram/NvramSeams.h"

namespace vexo::nvram::test {

class RecordingView : public INvramView {
 public:
  void InvalidateBytePage() override { ++invalidated; }
  void EnableTable(bool on) override { table.push_back(on); }
  // Unlike the lists, this keeps only the latest state, so check it after each step.
  void EnableButtons(bool save, bool reset, bool toDefault) override { buttons = {save, reset, toDefault}; }
  void Box(const std::wstring& text) override { boxes.push_back(text); }
  void ShowProgressPage() override { ++progressPages; }
  void Progress(int counter) override { progress.push_back(counter); }
  void ShowNoLink() override { ++noLink; }
  void ShowUnsupportedPage() override { ++unsupported; }
  void ShowNvramErrorPage() override { ++nvramError; }
  void BuildPages() override { ++built; }
  void WriteChecked(bool ok, const std::vector<std::size_t>& differing) override {
    checked.push_back({ok, differing});
  }

  struct Buttons {
    bool save = false, reset = false, toDefault = false;
    // Lets a test compare a whole state in one EXPECT_EQ.
    bool operator==(const Buttons&) const = default;
  };
  struct Checked {
    bool ok;
    std::vector<std::size_t> differing;
    bool operator==(const Checked&) const = default;
  };
  int invalidated = 0, progressPages = 0, noLink = 0, unsupported = 0, nvramError = 0, built = 0;
  std::vector<bool> table;
  Buttons buttons;
  std::vector<std::wstring> boxes;
  std::vector<int> progress;
  std::vector<Checked> checked;
};

class RecordingLog : public INvramLog {
 public:
  void Put(const std::wstring& line) override { lines.push_back(line); }
  std::vector<std::wstring> lines;
};

}  // namespace vexo::nvram::test
