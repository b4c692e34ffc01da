/*
 * Keeps a list of command rows and runs the handler of a command when its mode mask allows the
 * current mode. Handles and Run share one test, so what is reported as available is what would
 * run.
 */
#include "console/shell/AppCommands.h"

#include <algorithm>
#include <utility>

namespace vexo {

unsigned AppCommands::Modes(std::initializer_list<int> modes) {
  unsigned bits = 0;
  // A mode outside 1 to 3 adds no bit; {2, 3} gives 0b1100.
  for (int mode : modes) bits |= ModeBit(mode);
  return bits;
}

void AppCommands::Add(int command, unsigned modes, Handler handler) {
  auto row =
      std::find_if(m_rows.begin(), m_rows.end(), [command](const Row& r) { return r.command == command; });
  if (row != m_rows.end()) {
    row->modes = modes;
    row->handler = std::move(handler);
    return;
  }
  m_rows.push_back(Row{command, modes, std::move(handler)});
}

// The pointer is good until the next Add, which may move the rows in memory.
const AppCommands::Row* AppCommands::Find(int command) const {
  auto row =
      std::find_if(m_rows.begin(), m_rows.end(), [command](const Row& r) { return r.command == command; });
  return row == m_rows.end() ? nullptr : &*row;
}

bool AppCommands::Handles(int command, int mode) const {
  const Row* row = Find(command);
  return row && row->handler && (row->modes & ModeBit(mode)) != 0;
}

bool AppCommands::Run(int command, int mode) const {
  if (!Handles(command, mode)) return false;
  // The handler may add rows (a command that opens a part that registers its own): run a copy.
  const Handler handler = Find(command)->handler;
  handler();
  return true;
}

}  // namespace vexo
