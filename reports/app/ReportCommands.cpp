/*
 * Hands out the menu tables as spans over static arrays, so a caller may keep a span without
 * copying the entries.
 */
#include "reports/app/ReportCommands.h"

#include <array>

namespace vexo::tavrin {

std::span<const MenuCommand> ReportMenu() {
  // The array size must follow the entry count: too small fails to compile, too large leaves
  // entries with id 0 and null text. The ids 32818, 32788 and 32787 repeat constants of the
  // header, so change both together.
  static constexpr std::array<MenuCommand, 11> kMenu{{
      {32804, L"Происшествия и неисправности на лифтах"},
      {32805, L"Неисправности на лифтах происшедшие 2 и более раз"},
      {32806, L"Выполнение технического обслуживания лифтов"},
      {32807, L"Выбранная неисправность"},
      {32808, L"Происшествия, связанные с угрозой безопасности эксплуатации лифтов"},
      {32847, L"Работа механика на лифтах"},
      {32818, L"Простои лифтов по неисправностям"},
      {32788, L"Простои лифтов по статистике работы приводов"},
      {32786, L"Статистика работы приводов лифтов"},
      {32787, L"Сохранённые переговоры диспетчера"},
      {kCmdJournalView, L"Просмотр журнала"},
  }};
  return kMenu;
}

std::span<const MenuCommand> FileMenu() {
  static constexpr std::array<MenuCommand, 4> kMenu{{
      {kCmdNew, L"Созд&ать\tCtrl+N"},
      {kCmdOpen, L"&Открыть...\tCtrl+O"},
      {kCmdPrintSetup, L"Нас&тройка печати..."},
      {kCmdExit, L"В&ыход"},
  }};
  return kMenu;
}

}  // namespace vexo::tavrin
