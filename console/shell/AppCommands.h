#pragma once
// The application's commands that belong to no single view: one row per command identifier with
// the console modes it runs in and its handler. The program forwards its menu and tool-bar
// commands here; each later part of the console adds its own rows. Qt-free; GUI thread only.
#include <functional>
#include <initializer_list>
#include <vector>

namespace vexo {

class AppCommands {
 public:
  // Console modes: 1 settings, 2 work, 3 configuration console.
  static constexpr unsigned kAnyMode = 0b1110;
  static constexpr unsigned ModeBit(int mode) { return mode >= 1 && mode <= 3 ? 1u << mode : 0u; }
  static unsigned Modes(std::initializer_list<int> modes);

  using Handler = std::function<void()>;
  // A second row of one identifier replaces the first: a command has one handler.
  void Add(int command, unsigned modes, Handler handler);
  // True when the command has a row that runs in the mode.
  bool Handles(int command, int mode) const;
  // Runs the command's handler when it runs in the mode; false when nothing ran.
  bool Run(int command, int mode) const;

 private:
  struct Row {
    int command;
    unsigned modes;
    Handler handler;
  };
  const Row* Find(int command) const;
  std::vector<Row> m_rows;
};

}  // namespace vexo
