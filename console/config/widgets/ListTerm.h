#pragma once
// The list of the terminal devices of one lift unit: address, type and firmware version, one row
// per record of its dialog in ascending order of address. Its refresh command (F5) asks the unit
// again. Its context menu also starts the firmware loader Flasmo, or the memory-card tool
// Flashpeek while that is found, for the device under the pointer; a tool that is missing or does
// not start only beeps. GUI thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QTableWidget>

#include "console/config/TermTools.h"
#include "platform/process/Process.h"

class QAction;
class QMenu;
class TermRecords;

class CListTerm final : public QTableWidget {
  Q_OBJECT

 public:
  explicit CListTerm(QWidget* parent = nullptr);

  // The records shown and what the refresh command does; both outlive the list.
  void Attach(const TermRecords& records, std::function<void()> refresh);
  // Deletes every row and inserts one per record.
  void Fill();
  QAction* RefreshAction() const { return m_refreshAction; }

  // What the tools are started with, and the folder their search starts from.
  void SetTools(const TermToolLink& link, std::filesystem::path programDir);
  void SetProgramDir(std::filesystem::path programDir) { m_programDir = std::move(programDir); }
  // How a tool starts and how a failure sounds (tests watch both).
  using Spawn = std::function<vexo::SpawnResult(
      const std::filesystem::path& program, const std::vector<std::string>& args, std::string_view input)>;
  void SetStarter(Spawn spawn, std::function<void()> beep);
  // Shows the context menu at a screen point (tests answer it themselves).
  using ShowMenu = std::function<void(QMenu& menu, const QPoint& global)>;
  void SetShowMenu(ShowMenu show) { m_showMenu = std::move(show); }

  // Takes the first selected row's device as the chosen one and builds the menu for it: each
  // action's data is its command id.
  void BuildMenu(QMenu& menu);
  void RunCommand(int id);
  void RunFlasmo();
  void RunFlashpeek();
  std::optional<std::int32_t> ChosenDevice() const { return m_chosen; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void RunTool(TermTool tool);
  void Refresh();

  const TermRecords* m_records = nullptr;
  std::function<void()> m_refresh;
  QAction* m_refreshAction = nullptr;
  TermToolLink m_link;
  std::filesystem::path m_programDir;
  Spawn m_spawn;
  std::function<void()> m_beep;
  ShowMenu m_showMenu;
  std::optional<std::int32_t> m_chosen;
};
