#pragma once
// The service-tool keypad on one lift unit: each key is an RMEM request to the unit, its answers
// a display line or a running chart of a 32-bit value. The dialog draws what this holds and does
// what it is told; the logic needs no widgets. GUI thread.
//
// Answers are outside input: only kind-26 answers are read, an RMEM answer only at its exact
// length of 18 bytes; a lost answer leaves the display as it was.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/link/lu/MesLU.h"
#include "console/lifttools/tooldlg/UnitTransit.h"
#include "console/shell/ConnectPorts.h"

class CLift;

namespace vexo::tooldlg {

class ServikLogic {
 public:
  static constexpr int kTemplate = 1102;
  static constexpr int kDisplay = 2000, kFirstKey = 2001, kLastKey = 2016, kShiftKey = 2004;
  // Timers: the identification asked again, the keep-alive, the connection ticks, the chart.
  static constexpr int kTimerAsk = transit::kTimerAsk, kTimerAlive = 1, kTimerTick = transit::kTimerTick,
                       kTimerChart = 3;
  static constexpr int kAliveMs = 20000, kChartMs = 500;

  // What the display shows: two lines, or a chart of 32 rows with its prompt letter and the
  // highlighted bit (1 to 32, 0 for none).
  struct Display {
    std::wstring line1, line2;
    bool chart = false;
    std::array<std::uint32_t, 32> rows{};
    wchar_t letter = L' ';
    int selected = 1;
  };
  // A key's texts: upper 1 and 2 normal, lower 1 and 2 shifted; marked keys draw their shifted
  // texts only for a user with right 2 or 11.
  struct KeyTexts {
    int id;
    std::wstring upper1, upper2, lower1, lower2;
    bool marked;
  };

  class IHost {
   public:
    virtual ~IHost() = default;
    // A message box with the error icon, then the dialog closes.
    virtual void FailAndClose(const std::wstring& text) = 0;
    virtual void ShowDisplay() = 0;
    // The two-function keys take the shift state.
    virtual void ShowShift(bool shifted) = 0;
    // The keys of a type-16 unit take other texts.
    virtual void Relabel(const KeyTexts& texts) = 0;
  };
  // hasRight: whether the operator holds the right on the lift.
  ServikLogic(CLift& lift, IDialogTimers& timers, IHost& host, std::function<bool(int right)> hasRight);

  // The template's caption "Tulvix" and the lift's address text.
  std::wstring Caption() const;
  // The texts of the thirteen two-function keys and the two function keys (texts 1 to 3 in
  // upper1, upper2, lower1), as the keypad is built.
  std::vector<KeyTexts> Keys() const;
  void Open();
  void OnTimer(int id);
  void OnAnswer(const CMesLU& mes);
  void OnKey(int id);
  // The window goes: the session end when the unit spoke RMEM.
  void Close();

  const Display& Screen() const { return m_display; }
  bool Shifted() const { return m_shift; }
  bool Connected() const { return m_connected; }
  bool ChartEntry() const { return m_chartEntry; }
  // The request of a key as the unit reads it: code and qualifier in tag bits 11, six bits a
  // byte, low bits first.
  static std::array<std::uint8_t, 4> Payload(std::uint8_t code, std::uint8_t qualifier);
  void SendRead(std::uint8_t code, std::uint8_t qualifier);

 private:
  void Fail(const std::wstring& text);
  void Digit(int d);
  void ShowLine(const std::uint8_t (&d)[6]);
  void ShowChart(const std::uint8_t (&d)[6]);
  bool Right(std::initializer_list<int> any) const;

  CLift& m_lift;
  IDialogTimers& m_timers;
  IHost& m_host;
  std::function<bool(int)> m_hasRight;
  Display m_display;
  bool m_shift = false, m_chartEntry = false, m_connected = false, m_rmem = false;
  int m_attempts = 0;
  std::uint32_t m_sample = 0;
  std::uint8_t m_deviceType = 0;
};

}  // namespace vexo::tooldlg
