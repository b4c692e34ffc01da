#pragma once
// The NVRAM transfer of one lift's unit: the check when the dialog opens (the unit must report
// NVRAM word access; words 0 and 8 are read), the save of the 64-byte image into a file and the
// load of such a file back, byte 17 (the table's switch) written last. A worker thread sends and
// waits; the GUI thread hands it the unit's answers and the slot's pauses. The dialog shows what
// the host is told and asks what it is asked; the logic needs no widgets.
//
// Threads: the constructor, Start, Close, Join, OnAnswer, OnSlotPause, the texts and the
// destructor on the GUI thread; the IHost calls on the worker. The waits run on the clock, so a
// test drives the 30-s, 2-s and 180-s spans by hand.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/link/lu/MesLU.h"
#include "console/lifttools/tooldlg/UnitRequests.h"
#include "platform/sync/Event.h"
#include "platform/time/LinkClock.h"

class CLift;

namespace vexo::tooldlg {

class RamzelLogic {
 public:
  enum Action { kCheck = 1, kSave = 2, kLoad = 3, kWrite = 4 };
  static constexpr int kTemplate = 3102, kSaveButton = 4000, kLoadButton = 4001;
  static constexpr std::chrono::milliseconds kAnswerMs{30000}, kIdentMs{2000}, kSlotMs{180000};
  static constexpr int kSends = 5;
  static constexpr std::uint8_t kHeader = 16;

  class IHost {
   public:
    virtual ~IHost() = default;
    // The progress text behind the title, empty when the action ended.
    virtual void Progress(const std::wstring& text) = 0;
    // A Yes/No question with the question icon; true for Yes. Blocks the worker.
    virtual bool Ask(const std::wstring& question) = 0;
    // The error box; the text also goes to the main log.
    virtual void Error(const std::wstring& text) = 0;
    virtual void Log(const std::wstring& line) = 0;
    // The worker is ending: the check failed (the dialog closes), or an action ended.
    virtual void Ended(Action action, bool ok, bool cancelled) = 0;
  };
  // The request to the lift's unit on its slot; none given: SendToUnit with header 16.
  using Send = std::function<bool(const UnitRequest&)>;
  RamzelLogic(CLift& lift, IHost& host, LinkClock& clock, Send send = {});
  // Closes and joins.
  ~RamzelLogic();
  RamzelLogic(const RamzelLogic&) = delete;
  RamzelLogic& operator=(const RamzelLogic&) = delete;

  // "Ramzel" with the lift's address text, the unit's type name and the version text.
  std::wstring Title() const;
  // The default file name: by the lift's number or by its address, then ".N" with type, variant
  // and the version without dots.
  std::wstring FileName() const;
  // The file dialogs' filters (Qt's form of "Образы NVRAM(*.N…)").
  std::wstring SaveFilter() const;
  std::wstring LoadFilter() const;
  // "%d.%d.%d" from word 0, empty before it was read.
  std::wstring VersionText() const;
  std::uint16_t Word0() const { return m_word0; }
  // The unit's table is active: the word 8 high byte is 0x55.
  bool UnitTableActive() const { return m_word8High == 0x55; }

  // Starts the worker on the action (the save and the load on the path); false while one runs
  // or when the thread cannot be made (then the error was shown).
  bool Start(Action action, const std::filesystem::path& path = {});
  // Starts the worker on single bytes, each written and acknowledged in turn (no check first).
  using Writes = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
  bool StartWrites(Writes writes);
  bool Running() const { return m_running; }
  // The cancel button: the transfer stops at its next wait.
  void Cancel();
  // The window closes: cancels and wakes the worker; Join once Running is false.
  void Close();
  void Join();
  bool Closing() const { return m_closing; }

  // The unit's answers (kind 26) and the slot's pause (0x8008) and resume (0x8009).
  void OnAnswer(const CMesLU& mes);
  void OnSlotPause(bool paused);

 private:
  struct Pending {
    std::uint32_t subkind = 0, address = 0;
    bool read = false;
    std::uint8_t value = 0;
  };
  bool Launch(Action action, std::filesystem::path path, Writes writes);
  void Run(Action action, std::filesystem::path path, Writes writes);
  void Write(const Writes& writes);
  void Check();
  void Save(const std::filesystem::path& path);
  void Load(const std::filesystem::path& path);
  std::wstring LogPrefix(const wchar_t* what, const std::filesystem::path& path) const;
  void Request(const Pending& pending);
  void SendPending();
  std::uint32_t Wait(const std::wstring& noAnswer);
  void ReadWord(std::uint32_t word);
  void WriteByte(std::uint32_t address, std::uint8_t value);

  CLift& m_lift;
  IHost& m_host;
  LinkClock& m_clock;
  Send m_send;
  Event m_answer{Event::Mode::Manual, false};
  Event m_slotFree{Event::Mode::Manual, true};

  mutable std::mutex m_lock;  // the pending request and what the answers set
  Pending m_pending;
  std::uint32_t m_value = 0;
  bool m_bad = false, m_repeat = false;

  std::atomic<bool> m_cancel{false}, m_closing{false}, m_running{false}, m_nvramWords{false};
  std::atomic<std::uint16_t> m_word0{0};
  std::atomic<int> m_word8High{-1};
  std::atomic<bool> m_versionKnown{false};
  std::wstring m_prefix;  // the worker's log prefix of the running action
  std::thread m_worker;
};

}  // namespace vexo::tooldlg
