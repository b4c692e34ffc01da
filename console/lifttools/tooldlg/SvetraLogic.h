#pragma once
// The remote terminal of a lift's control station, spoken to over MECS through the lift unit:
// 16 keys, twelve with a second function behind SHIFT, and the terminal's two 16-character lines.
// The dialog draws what this holds; the logic needs no widgets. GUI thread.
//
// Answers are outside input: only kind-26 answers are read, a display answer only at its exact
// length of 54 bytes, and a byte outside 0x20..0x7F shows as "." without reaching the code page.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/link/lu/MesLU.h"
#include "console/lifttools/tooldlg/UnitTransit.h"
#include "console/shell/ConnectPorts.h"

class CLift;

namespace vexo::tooldlg {

class SvetraLogic {
 public:
  static constexpr int kTemplate = 12106;
  static constexpr int kDisplay = 1000, kShiftKey = 1004, kClearKey = 1017;
  // Timers: the identification asked again, the display poll, the connection ticks.
  static constexpr int kTimerAsk = transit::kTimerAsk, kTimerPoll = 1, kTimerTick = transit::kTimerTick;
  static constexpr int kPollMs = 20000;

  // A key: its id, its texts (first, shifted, third function) and the codes it sends.
  struct Key {
    int id;
    const wchar_t* text1;
    const wchar_t* text2;
    const wchar_t* text3;
    std::uint8_t code, shiftCode;
  };
  // The keypad in rows of four, SHIFT (1004) without codes.
  static const std::vector<Key>& Keys();
  // Whether the key has a second function (the twelve keys SHIFT lights).
  static bool TwoFunction(int id);

  class IHost {
   public:
    virtual ~IHost() = default;
    // A message box with the error icon, then the window closes.
    virtual void FailAndClose(const std::wstring& text) = 0;
    virtual void ShowDisplay() = 0;
    virtual void ShowShift(bool shifted) = 0;
  };
  SvetraLogic(CLift& lift, IDialogTimers& timers, IHost& host, std::function<bool(int right)> hasRight);

  std::wstring Caption() const;
  void Open();
  void OnTimer(int id);
  void OnAnswer(const CMesLU& mes);
  void OnKey(int id);
  // The window goes: the terminal close when the unit spoke MECS.
  void Close();
  // A key press; nothing unless the unit speaks MECS.
  void SendKey(std::uint8_t code);

  // The display's text, its lines separated by CR LF.
  const std::wstring& Text() const { return m_text; }
  bool Shifted() const { return m_shift; }
  bool Connected() const { return m_connected; }

 private:
  void Fail(const std::wstring& text);

  CLift& m_lift;
  IDialogTimers& m_timers;
  IHost& m_host;
  std::function<bool(int)> m_hasRight;
  std::wstring m_text;
  bool m_shift = false, m_connected = false, m_mecs = false;
  int m_ticks = 0;
};

}  // namespace vexo::tooldlg
