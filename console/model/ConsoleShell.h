#pragma once
// What the connection list, the connection parameters and the working root need of the console
// shell, and the settings cipher. The shell implements these; tests give doubles.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/link/crypto/Digest.h"
#include "platform/net/Resolve.h"

class CLift;

namespace vexo {

class ConsoleShell {
 public:
  // Three masks tested against a lift's Access bits.
  using LiftMasks = std::array<std::uint32_t, 3>;

  virtual ~ConsoleShell() = default;
  // The main log's error entry: the text with the code and its system text (nothing for 0);
  // shown as an error box as well when asked. Any thread: the shell takes the box to the GUI thread.
  virtual void PutErr(const std::wstring& text, std::uint32_t code, bool show) = 0;
  // A line of the main log.
  virtual void Put(const std::wstring& text) = 0;
  // The non-modal information window, on a red brush when asked, closing itself after the
  // seconds. Called from worker threads too: the shell takes it to the GUI thread.
  virtual void InfoMsg(const std::wstring& text, bool red, int seconds) = 0;
  // The cloud server's host text.
  virtual std::wstring CloudHost() const = 0;
  // The console's current server address, which the service tools get on their command lines.
  virtual void SetServerAddress(const IPv4Bytes& address) = 0;
  // A message box with the stop icon. Called from worker threads too: the shell takes it to the
  // GUI thread.
  virtual void StopBox(const std::wstring& text) = 0;
  // Takes the lift off the alarm list when it is there.
  virtual void DropAlarm(CLift& lift) = 0;
  // The program's data folder, ending with a path separator: file names are appended to it.
  virtual std::wstring DataFolder() const = 0;
  // The option to hide the events of dispatch points whose sound is off, from the connection or
  // the command line.
  virtual bool NoShowEventFromDisable() const = 0;

  // What the network descriptions, the alarm list and the group pictures use. The defaults are
  // those of a console without views or windows. Sounds and boxes may be asked for from the
  // connect worker too (a rebuild after a load): the shell takes them to the GUI thread.
  // The warning sound (the exclamation beep).
  virtual void BeepWarning() {}
  // An error message box (error icon, no parent window).
  virtual void ErrorBox(const std::wstring& /*text*/) {}
  // Every open lift view redraws the lift; every open lift view repaints its point tabs.
  virtual void RedrawLift(CLift& /*lift*/) {}
  virtual void RedrawTitleTabs() {}
  // The named lock "LockErrDlg" around the window of unviewed faults: true when it was taken
  // (the shell may give up a wait; the caller then skips the window). Released by UnlockErrDlg.
  virtual bool LockErrDlg() { return true; }
  virtual void UnlockErrDlg() {}
  // Collapses a dispatch point's item of the address tree; nothing while the tree is closed.
  virtual void CollapseTreeItem(std::uint32_t /*item*/) {}
  // Console-wide values: the slot colour text, the default slot colour (0xF0FBFF at start), the
  // only-calls byte (every lift lists only calls and fire), the option to collapse a point whose
  // alarms are cleared, and the lift masks that mark lifts for a smooth switch-off.
  virtual std::wstring SlotColourText() const { return {}; }
  virtual void SetDefaultSlotColour(std::uint32_t /*rgb*/) {}
  virtual std::uint32_t DefaultSlotColour() const { return 0xF0FBFF; }
  virtual bool OnlyCalls() const { return false; }
  virtual bool CollapseOnClear() const { return false; }
  virtual LiftMasks GradOffMasks() const { return {}; }
};

// The block cipher keyed with the console's settings key (an installation-wide setting of 128
// bits, never compiled in). One 8-byte block at a time; any thread.
class SettingsCipher {
 public:
  using Block = std::array<std::uint8_t, 8>;
  virtual ~SettingsCipher() = default;
  virtual void Encipher(Block& block) const = 0;
  virtual void Decipher(Block& block) const = 0;
};

// Console-wide services the settings objects use. Not owned; they outlive the list.
struct SettingsEnv {
  using Resolver = std::function<NetResult<SockAddrV4>(const std::string& host, const std::string& service)>;

  ConsoleShell* shell = nullptr;
  const SettingsCipher* cipher = nullptr;  // none: system keys can be neither read nor written
  Resolver resolve = [](const std::string& host, const std::string& service) {
    return Resolve(host, service);
  };
};

}  // namespace vexo
