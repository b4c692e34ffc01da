/*
 * Holds the rules that need no application object: text lookup, the language library's checks,
 * folder and database names, connection parameters and the wait for threads. Most results depend
 * only on the arguments and the system. The shared state is the loaded text table, which
 * LoadTavrinRC installs through SetTavrinTable and ResText reads under the same lock. Until a
 * table is installed, or where it lacks a number, the built-in texts answer.
 */
#include "reports/app/TavrinRules.h"

#include <pwd.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <span>
#include <thread>

#include "platform/files/AtomicFile.h"
#include "platform/resources/LangLib.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo::tavrin {

namespace {

// Tavrin's own texts. Its numbers are its own: the console's table uses some of them for other
// texts, so Tavrin's are looked up here and never through the console's resource module.
const StringTable& OwnTexts() {
  // Built once at the first call and never changed after; the language makes that first call safe
  // from several threads, so lookups here need no lock.
  static const StringTable texts = {
      // The report dialogs' frame.
      {33001, L"Вставлен сервисный ключ/Сообщение ZAD"},
      {33130, L"все"},
      {33184, L"Не удалось соединиться с Excel"},
      {33185, L"Ошибка при выводе в Excel"},
      {33373, L"Неисправности"},
      {33374, L"Не выбран ни один лифт"},
      {33387, L"№ п/п"},
      {33388, L"Адрес лифта"},
      {33417, L"Отчет донесение о происшествиях и неисправностях на лифтах"},
      {33420, L"Дата остановки"},
      {33421, L"Дата запуска"},
      {33422, L"Время простоя (мин)"},
      {33423, L"Причина простоя"},
      {33427, L"%d мин."},
      {33428, L"%d час. %d мин."},
      {33429, L"Отчет донесение о происшествиях и неисправностях на лифтах происшедших %d и более раз"},
      {33431, L"Отчет донесение о выполнении технического обслуживания лифтов"},
      {33432, L"Дата начала"},
      {33433, L"Дата завершения"},
      {33434, L"Время (мин)"},
      {33435, L"Сервисный ключ"},
      {33436, L"Отчет донесение о неисправностях на лифтах по %s"},
      {33437, L"Не выбрана несправность"},
      {33438, L"Отчет донесение о происшествиях, связанных с угрозой безопасности эксплуатации лифтов"},
      {33439, L"Отчет донесение о работе электромеханика по лифтам СК %d %s"},
      {33508, L"количество событий"},
      {33509, L"Выбрано слишком много лифтов"},
      {33513, L"Не удалось запустить исполнение отчета"},
      {33590, L"Отчет неполный"},
      {10133, L"Ошибка при формировании печатной формы "},
      {10134, L"Не найден генератор печатных форм KOLUM.EXE"},
      {10137, L"Вставляемый файл(*.*)|*.*||"},
      {10138, L"Ошибка при открытии файла "},
      {32809, L"Ошибка при формировании печатной формы."},
      {33520, L"Происшествия и неисправности на лифтах"},
      {33521, L"Неисправности на лифтах происшедшие 2 и более раз"},
      {33522, L"Выполнение технического обслуживания лифтов"},
      {33523, L"Выбранная неисправность"},
      {33524, L"Происшествия, связанные с угрозой безопасности эксплуатации лифтов"},
      {33525, L"Работа электромеханика по лифтам"},
      {33526, L"Связь прервалась"},
      {33534, L"Ошибка подключения к СУБД"},
      {33537, L"Статистика работы приводов лифтов"},
      {33554, L"Отчет об отсутствии выбранных неисправностей за весь период"},
      {33556, L"Программа запущена из нестандартной папки"},
      // The idle-lift and downtime reports.
      {33372, L"Исключаемая дата"},
      {33375, L"Период больше максимально возможного"},
      {33377, L"Отчет о простоях лифтов"},
      {33378, L"время простоя"},
      {33379, L"число простоев"},
      {33380, L"Интервал дат"},
      {33381, L"Простои при вставленном сервисном ключе исключаются"},
      {33382, L"Простои при наличии вызова диспетчера исключаются"},
      {33383, L"Простои при зажатой кнопке СТОП исключаются"},
      {33384, L"все лифты, независимо от наличия простоев"},
      {33385, L"лифты с %d и более простоев"},
      {33386, L"Простои менее %d мин. исключаются"},
      {33389, L"Всего"},
      {33390, L"ИТОГО"},
      {33418, L"Владелец лифта"},
      {33419, L"Эл.механик"},
      {33424, L"%dм"},
      {33425, L"%dч"},
      {33426, L"%dч%dм"},
      {33510, L"Дата начала периода больше даты конца периода"},
      {33514, L"Простои лифтов"},
      {33515, L"Бригадир"},
      {33535, L"Простои лифтов по статистике работы приводов"},
      // The saved talks' export and the journal.
      {33555, L"Переговоры диспетчеров"},
      {33120, L"Дата"},
      {33122, L"Оператор"},
      {33123, L"Источник"},
      {33124, L"Сообщение"},
      {33129, L"Даты событий: от %s до %s  Идентификатор лифта: %s       %s"},
      {33131, L"Страница %d"},
      {33132, L"Адрес"},
      {33133, L"Идентификатор"},
      {33183, L"Нет событий, удовлетворяющих указанным условиям"},
      {33516, L"Окно просмотра и печати журнала"},
      {33536, L"Выбранные"},
      {42000, L"Лифт"},
      {42001, L"Эскалатор"},
      {42002, L"Траволатор"},
      {42003, L"Подъемник"},
  };
  return texts;
}

// Changes only A to Z and leaves other letters alone, so the result doesn't depend on the locale.
std::wstring Lower(std::wstring text) {
  for (auto& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// Guards the pointer below, not the table it points to, which is const and can be read without the
// lock.
std::mutex g_tableLock;
std::shared_ptr<const StringTable> g_table;

}  // namespace

// Looks in the loaded table, then in the built-in one, and last makes a text from the number, so a
// caller gets something to show even for an unknown id: 5, found in neither, gives "String5". The
// text is returned as a copy and stays valid when the table is replaced.
std::wstring ResText(std::uint32_t id) {
  std::shared_ptr<const StringTable> table;
  {
    std::lock_guard hold(g_tableLock);
    // Copying the shared pointer keeps this table alive for the whole lookup, even if another
    // thread installs a new one meanwhile.
    table = g_table;
  }
  if (table)
    if (auto it = table->find(id); it != table->end()) return it->second;
  if (auto it = OwnTexts().find(id); it != OwnTexts().end()) return it->second;
  return Format(L"String%d", static_cast<int>(id));
}

// A null table is allowed and brings back the built-in texts.
void SetTavrinTable(std::shared_ptr<const StringTable> table) {
  std::lock_guard hold(g_tableLock);
  g_table = std::move(table);
}

// Compares only the folder's last name, without regard to ASCII case, so "/opt/zarvo" passes and
// "/opt/Copy" gets the notice with its path.
std::optional<std::wstring> FolderNotice(const std::filesystem::path& moduleFolder) {
  std::filesystem::path dir = moduleFolder;
  // A path ending in a slash has an empty file name: "/opt/Zarvo/" is cut to "/opt/Zarvo" first,
  // or its name would match nothing.
  if (!dir.has_filename()) dir = dir.parent_path();
  const std::wstring name = dir.filename().wstring();
  for (const wchar_t* standard : {L"Release", L"Debug", L"Zarvo"})
    if (EqualsNoCaseAscii(name, standard)) return std::nullopt;
  return ResText(kStrOddFolder) + L" " + dir.wstring();
}

// A library with an equal or higher stamp fits; only one older than the program is refused.
bool LibraryVersionFits(const ModuleVersion& library, const ModuleVersion& program) {
  return MajorMinorStamp(library) >= MajorMinorStamp(program);
}

// A missing library is no error: it returns without a report and the texts in force remain. A file
// that is there but fails a check is reported to the log and the box. The new table is installed
// only after the last check, so a refused library never leaves its texts half in use.
LibraryLoad LoadTavrinRC(const std::filesystem::path& moduleFolder, const ModuleVersion& program,
                         const LibraryReport& report) {
  // Beside the program only: neither the current folder nor a search path may supply the texts.
  const std::filesystem::path file = moduleFolder / "TavrinRC";
  std::error_code ec;
  // A relative path would be resolved against the current folder, so it counts as missing.
  if (!file.is_absolute() || !std::filesystem::is_regular_file(file, ec)) return LibraryLoad::kMissing;
  auto fail = [&](const std::wstring& text) {
    if (report.log) report.log(text);
    if (report.errorBox) report.errorBox(text);
    return LibraryLoad::kRefused;
  };
  const auto bytes = ReadWholeFile(file);
  if (!bytes) return fail(L"GetFileVersionInfo " + file.wstring());
  auto lib = ReadLangLib(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  using Status = LangLibFile::Status;
  // The stamp is checked before the version, which can't be judged without one. Unreadable tables
  // come last, so a library that is too old is reported for its version even if its tables are
  // broken too.
  if (lib.status == Status::kNoStamp) return fail(L"VerQueryValue " + file.wstring());
  if (!LibraryVersionFits(lib.version, program)) return fail(L"Version of TavrinRC.dll is bad");
  if (lib.status != Status::kOk)
    return fail(L"LoadLibrary " + file.wstring() + L": the string tables do not read");
  SetTavrinTable(std::make_shared<const StringTable>(std::move(lib.table)));
  return LibraryLoad::kLoaded;
}

// Gives two folders joined by a semicolon: "/opt/tavrin" becomes "/opt/tavrin/BLANK;/opt/Common".
// The ".." is removed in the text alone, so symbolic links are not followed and the folders need
// not exist.
std::wstring FormPath(const std::filesystem::path& moduleFolder) {
  const std::filesystem::path folder = std::filesystem::absolute(moduleFolder);
  return (folder / "BLANK").lexically_normal().wstring() + L";" +
         (folder / ".." / "Common").lexically_normal().wstring();
}

// The first name is fixed. The server kind counts only when the domain is used; without it the
// second name is VEXOCLOUD for either kind.
DatabaseNames MakeDatabaseNames(bool useDomain, bool serverKind) {
  return {L"VEXODISP", !useDomain ? L"VEXOCLOUD" : serverKind ? L"DARIRIREZI" : L"VEXODOMAIN"};
}

// The values are placed by position, so both lists must follow the field order of ConnectParams.
// For PostgreSQL the user is passed even with the trusted flag set, and the database goes in lower
// case ("VEXODISP" as "vexodisp"), since names in a connection request are matched by case.
// Otherwise a trusted connection has an empty user, and database and driver stay empty.
ConnectParams MakeConnectParams(const DbSettings& s, const std::wstring& workstation,
                                const std::wstring& database) {
  if (s.postgres)
    return {s.server, s.user, s.password, L"Tavrin", workstation, Lower(database), L"PostgreSQL Unicode"};
  return {s.server, s.trusted != 0 ? std::wstring() : s.user, s.password, L"Tavrin", workstation, {}, {}};
}

// The backslash stays when a part is unknown: "PC7" and "ivan" give "PC7\ivan", no computer gives
// "\ivan".
std::wstring WorkstationText(const std::optional<std::wstring>& computer,
                             const std::optional<std::wstring>& user) {
  return computer.value_or(L"") + L"\\" + user.value_or(L"");
}

std::optional<std::wstring> ComputerName() {
  char name[256] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends the text even if a long
  // name is cut without a terminator.
  if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return FromUtf8(name);
}

std::optional<std::wstring> LoginName() {
  // Takes the account of the effective user id, not the login session. The record belongs to the C
  // library, so its name is converted before returning.
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return FromUtf8(pw->pw_name);
  return std::nullopt;
}

// Polls until the flag is zero and returns true; false comes only when a limit is given and runs
// out with the flag still set. Without a limit the wait has no end of its own. With 60 seconds and
// short sleeps, one note is logged just past 30 seconds and the wait is given up at 60.
bool WaitWorkers(const std::atomic<std::uint32_t>& flag, const std::wstring& name, const WaitEnv& env,
                 std::optional<std::chrono::seconds> limit) {
  if (flag.load() == 0) return true;
  const auto begin = env.now();
  auto slice = begin;
  while (flag.load() != 0) {
    if (env.sleep)
      env.sleep();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto now = env.now();
    if (now - slice > std::chrono::seconds(30)) {
      if (env.log) env.log(name + L"thread not be completed");
      // Restarting the slice spaces the notes more than 30 seconds apart; otherwise each later
      // pass would log one.
      slice = now;
    }
    // The flag is read once more, so a thread that ended right at the limit counts as finished.
    if (limit && now - begin >= *limit && flag.load() != 0) {
      if (env.log) env.log(name + L" - the wait is given up");
      return false;
    }
  }
  return true;
}

}  // namespace vexo::tavrin
