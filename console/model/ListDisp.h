#pragma once
// The console's connection list, "ListConnect.XML" in the data folder: a network structure
// document whose consoles are the connections (each with a CParPultC) and whose root element
// carries the console-wide settings (CMParDispC). A save rewrites only the attributes the
// settings objects own, so hand-added attributes and elements survive; the file is replaced
// through a temporary file, never left half-written. Used by the GUI thread; the address
// resolution of a connection writes its element from the connect worker while the GUI waits.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/link/netdoc/Disp.h"
#include "common/link/netdoc/Param.h"
#include "console/model/ConsoleShell.h"

class CListDisp;

namespace vexo {

// The user names that logged on with one connection, the last used first.
struct UserList {
  std::wstring Name;
  std::vector<std::wstring> Users;
  bool operator==(const UserList&) const = default;
};

// A tool-bar command of the main window.
struct UserCommand {
  std::wstring Command;
  std::wstring Hint;
  std::wstring Picture;
  bool operator==(const UserCommand&) const = default;
};

}  // namespace vexo

// The console-wide settings as attributes of the list's "Disp" element.
class CMParDispC : public CParam {
 public:
  explicit CMParDispC(CListDisp* list) : m_list(list) {}
  void Save() override;
  void Load() override;

 private:
  CListDisp* m_list;
};

class CListDisp : public CDisp {
 public:
  static constexpr const wchar_t* kFileName = L"ListConnect.XML";
  static constexpr std::int32_t kMaxNumbers = 100;

  // The data folder holds the file; the environment outlives the list.
  CListDisp(std::filesystem::path dataFolder, vexo::SettingsEnv env);

  // The list has no packets to send.
  void SendPack(CPult&, const CPackLU&) override {}

  // Reads the file, or starts an empty list when it is missing or malformed; gives every record
  // its settings object and loads the settings. A malformed file is reported through the shell
  // (shown) and kept as "<file>.bad" (or ".bad1" and so on when taken, unless a copy of the same
  // bytes is there); the file itself stays as it is. A file that exists but cannot be read (a
  // folder too) is reported through the shell, and no save writes over it. A settings load that
  // fails is reported through the shell; what was read up to there stays.
  void Open();
  // Writes the document to the file, leaving only its owner access, unless the console runs with
  // the automatic log-on switch. Over a malformed file read by Open it writes only once the list
  // holds a connection, and only with the file's copy kept. A failure is reported through the
  // shell and the list in memory stays as it is.
  void Save();
  // The first record flagged as the default connection, or none.
  CPult* FindDefault() const;
  // The smallest record number from 0 that none uses; kMaxNumbers when all are taken.
  std::int32_t FreeNumber() const;
  // A new connection with its own settings object (not yet in the list).
  std::unique_ptr<CPult> NewConnection();
  // Makes the record the only default one, appends it, creates its element and saves.
  CPult& AddConnection(std::unique_ptr<CPult> record);
  // After a successful log-on: the user becomes the first of the connection's user names.
  void RememberUser(const std::wstring& connection, const std::wstring& user);
  std::filesystem::path FilePath() const { return m_dataFolder / kFileName; }

  // Set when the console was started with the automatic log-on switch: the file is never written.
  bool AutoLogon = false;

  std::int32_t NumWavIn = -1;
  std::int32_t NumWavOut = -1;
  std::int32_t AvtoLoadNew = 0;
  std::int32_t Remote = 0;
  std::int32_t OneForUser = 1;
  std::wstring LastName;
  std::wstring LastProfil;
  std::vector<vexo::UserList> ListName;
  std::vector<std::wstring> ListReasonsServing;  // read only
  std::int32_t TypVoiceCnv = 0;
  std::wstring Port = L"COM1";
  std::int32_t VolumInH = 7;
  std::int32_t VolumOutH = 7;
  std::int32_t VolumInS = 7;
  std::int32_t VolumOutS = 7;
  std::array<vexo::UserCommand, 9> UserCMD;
  std::wstring Panora;
  std::int32_t TypBGDynamics = 0;
  std::uint32_t BGDynamics = 0;  // colour: the first number in the low byte
  std::wstring BGDynamicsFile;   // picture, when TypBGDynamics is not 0
  std::uint32_t BGDynamicsShaft = 0;
  bool EnableReasonLTC = false;         // read only
  std::vector<std::wstring> ReasonLTC;  // read only
  bool ShortDial = false;
  bool UseVAD = false;
  std::int32_t Reconnect = 0;
  bool RestoreDefer = false;
  bool DisableCallOnly = false;
  bool UseYandexMap = false;
  bool ReLoad = false;

  const vexo::SettingsEnv Env;

 private:
  std::filesystem::path m_dataFolder;
  std::wstring m_unreadable;   // why the file could not be read; saves refuse while set
  bool m_malformed = false;    // the file did not load: keep a copy before replacing it
  bool m_damagedKept = false;  // Open kept that copy
  void ReportDamaged(const std::wstring& why);
};

namespace vexo {

// "%d,%d,%d" of the colour's three low bytes, low byte first, and back (missing numbers 0).
std::wstring ColourText(std::uint32_t colour);
std::uint32_t ColourFromText(std::wstring_view text);
// The "ListName" text and back.
std::wstring UserListsText(const std::vector<UserList>& lists);
std::vector<UserList> UserListsFromText(std::wstring_view text);
// A "UserCMD" text and back.
std::wstring UserCmdText(const UserCommand& cmd);
UserCommand UserCmdFromText(std::wstring_view text);

}  // namespace vexo
