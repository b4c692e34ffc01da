/*
 * Keeps a table of handlers keyed by command number, at most one row per command, and runs the one
 * asked for. Open repeats the CanOpen check, so a command with no row, an empty handler or a
 * failing ready test does nothing.
 */
#include "console/app/ProgramLiftOpener.h"

#include <algorithm>
#include <utility>

void ProgramLiftOpener::Add(int command, Handler handler, Ready ready) {
  auto row =
      std::find_if(m_rows.begin(), m_rows.end(), [command](const Row& r) { return r.command == command; });
  if (row != m_rows.end()) {
    *row = Row{command, std::move(handler), std::move(ready)};
    return;
  }
  m_rows.push_back(Row{command, std::move(handler), std::move(ready)});
}

// The pointer leads into the vector, so it holds only until the next Add.
const ProgramLiftOpener::Row* ProgramLiftOpener::Find(int command) const {
  auto row =
      std::find_if(m_rows.begin(), m_rows.end(), [command](const Row& r) { return r.command == command; });
  return row == m_rows.end() ? nullptr : &*row;
}

bool ProgramLiftOpener::CanOpen(int command) const {
  const Row* row = Find(command);
  return row && row->handler && (!row->ready || row->ready());
}

void ProgramLiftOpener::Open(int command, CLift* lift) {
  if (!CanOpen(command)) return;
  // A handler may open a window that adds rows of its own: run a copy.
  const Handler handler = Find(command)->handler;
  handler(lift);
}
