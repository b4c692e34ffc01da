#pragma once
// The program's opener of a lift's windows and tools: one for every lift view, and the lift
// commands of the address tree and the journal view. A row per command; each part of the console
// that owns such a window adds its row, and a command without one stays disabled. GUI thread only.
#include <functional>
#include <vector>

#include "console/views/LiftViewHost.h"

class CLift;

class ProgramLiftOpener : public vexo::ILiftOpener {
 public:
  // The lift is the view's current one, or null for the commands that take none.
  using Handler = std::function<void(CLift* lift)>;
  // Whether the command can open now (the window it needs is there); none: always.
  using Ready = std::function<bool()>;

  // A second row of one command replaces the first.
  void Add(int command, Handler handler, Ready ready = nullptr);

  // vexo::ILiftOpener
  bool CanOpen(int command) const override;
  void Open(int command, CLift* lift) override;

 private:
  struct Row {
    int command;
    Handler handler;
    Ready ready;
  };
  const Row* Find(int command) const;
  std::vector<Row> m_rows;
};
