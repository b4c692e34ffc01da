#pragma once
// The firmware loading dialog without its widgets: the nine page rows (row 0 the loader, rows 1
// to 8 the pages) with their engines, the values they share (the unit's NVRAM words 0 and 8, the
// slot's pause, the page count and the active page), the error text of the status box, the
// caption, and what each of the dialog's controls starts. The dialog shows the rows and asks the
// operator; this holds and decides.
//
// Threads: everything on the GUI thread, except that the engines' workers change the rows and the
// error text, send, and call the host's RowChanged, ErrorChanged and Log. The logic's lock guards
// the rows and the engines' answer fields; no answer's report reaches the host under it.
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/link/lu/MesLU.h"
#include "console/lifttools/tooldlg/FlasmoPage.h"
#include "console/lifttools/tooldlg/UnitRequests.h"
#include "platform/sync/Event.h"
#include "platform/time/LinkClock.h"

class CLift;

namespace vexo::tooldlg {

class FlasmoLogic {
 public:
  static constexpr int kTemplate = 4102, kRows = 9, kLastRowPage = 8;
  static constexpr int kCmdClear = 4102, kCmdActivate = 4103, kLoaderButton = 5049, kRefreshButton = 5052,
                       kStatusBox = 1130, kMsgError = 0x8618;
  static constexpr std::uint8_t kHeader = 16;

  class IHost {
   public:
    virtual ~IHost() = default;
    // A row's view changed (any thread): the dialog repaints it on the GUI thread.
    virtual void RowChanged(int page) = 0;
    // The error text changed (any thread): 0x8618 to the dialog.
    virtual void ErrorChanged() = 0;
    // The caption changed (GUI thread).
    virtual void CaptionChanged() = 0;
    // The text with " %02X" of each byte into the main log and an error box (GUI thread).
    virtual void Report(const std::wstring& text, std::span<const std::uint8_t> bytes) = 0;
    // A line of the main log (any thread).
    virtual void Log(const std::wstring& line) = 0;
    // Takes the window's queued messages (GUI thread, while a cancel waits for a worker).
    virtual void Pump() = 0;
  };
  // The requests to the lift's unit; none given: SendToUnit with header 16.
  using Send = std::function<bool(std::span<const UnitRequest>)>;
  // Whether the operator may clear, load and activate pages: right 2 or 17 on the lift.
  using MayChange = std::function<bool()>;

  FlasmoLogic(CLift& lift, IHost& host, LinkClock& clock, Send send = {}, MayChange mayChange = {});
  // Cancels every running action and waits for the workers.
  ~FlasmoLogic();
  FlasmoLogic(const FlasmoLogic&) = delete;
  FlasmoLogic& operator=(const FlasmoLogic&) = delete;

  // The loader row starts the check and full refresh.
  void Open();
  CFlasmoPage& Engine(int page) { return *m_pages.at(static_cast<std::size_t>(page)); }
  FlasmoRow Row(int page) const;
  std::wstring Caption() const;
  std::wstring ErrorText() const;
  void SetError(const std::wstring& text);
  std::uint8_t PageCount() const { return m_pagesN; }
  std::uint8_t ActivePage() const { return m_activePage; }
  std::uint8_t Hardware() const { return m_hardware; }
  std::uint16_t Word0() const { return m_word0; }
  int Word8() const { return m_word8; }
  bool Closing() const { return m_closing; }

  // 0x8007: each answer of kind 26. 0x8008 and 0x8009 for the lift's slot.
  void OnAnswer(const CMesLU& mes);
  void OnSlotPause(bool paused);

  // A page button (1 to 8) or the loader's (0): what the dialog does next. The error text is
  // cleared first.
  enum class Choice { Absent, AskCancel, Clear, Load, Menu, Activate, Nothing };
  Choice PageButton(int page);
  // The page locked and its clear or load started; false when the page is busy.
  bool StartClear(int page);
  bool StartLoad(int page, const std::filesystem::path& image);
  // The NVRAM question before an activation, when the unit's user parameter table is in use.
  std::optional<std::wstring> ActivationQuestion() const;
  // The other pages locked and the activation started; false when one of them is busy (no lock
  // stays taken).
  bool StartActivate(int page);
  // The refresh button: the error text cleared, the page-state refresh on an idle loader row.
  void Refresh();
  // WM_CLOSE: once; every busy row cancelled in row order.
  void Close();

  // The open-file dialog's filter and folder for the loader's hardware part.
  std::wstring ImageFilter() const;
  static std::filesystem::path ImageFolder();

 private:
  friend class CFlasmoPage;
  std::size_t RowsInUse() const;  // rows 1 to min(N, 8)
  bool SlotPaused() const { return !m_slotFree.IsSet(); }
  bool SendRequests(std::span<const UnitRequest> requests);
  void Changed(int page) { m_host.RowChanged(page); }
  bool Allowed() const { return m_mayChange && m_mayChange(); }

  CLift& m_lift;
  IHost& m_host;
  LinkClock& m_clock;
  Send m_send;
  MayChange m_mayChange;
  mutable std::mutex m_lock;  // the rows and the engines' answer fields
  std::array<FlasmoRow, kRows> m_rows;
  std::array<std::unique_ptr<CFlasmoPage>, kRows> m_pages;
  Event m_slotFree{Event::Mode::Manual, true};
  std::atomic<std::uint16_t> m_word0{0};
  std::atomic<int> m_word8{0};
  std::atomic<std::uint8_t> m_pagesN{0}, m_activePage{0}, m_hardware{0};
  std::atomic<bool> m_iap{false}, m_closing{false}, m_moduleKnown{false};
  std::wstring m_error;  // under m_lock
  std::wstring m_caption;
};

}  // namespace vexo::tooldlg
