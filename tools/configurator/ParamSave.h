#pragma once
// Setrano's save: the checks that may refuse it, the question, then the changed blocks written one
// at a time, each confirmed by the unit's answer before the next goes (a write that stays
// unanswered is sent again, as often as the link resends a frame), and the store-and-restart
// command only once all are confirmed; the read copy is the image only then. On a serial line,
// where a unit may answer no write, each write is followed by a read of the same block, and the
// block's bytes read back confirm it as well as a write answer does. The window drives it with the
// answers it drains and a tick of its timer. GUI thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "tools/configurator/ParamImage.h"

inline constexpr std::uint32_t kStrNoNewKey = 109, kStrSaveQuestion = 110, kStrNoDirections = 1074,
                               kStrStaticOnly = 1075, kStrNoTimeZone = 1079, kStrWriteUnconfirmed = 1199;

// What the save asks of the window.
class ISaveUi {
 public:
  virtual ~ISaveUi() = default;
  virtual void Warn(std::uint32_t text) = 0;
  virtual void Inform(std::uint32_t text) = 0;
  virtual bool Ask(std::uint32_t text) = 0;
};

struct SaveFlags {
  bool defaultKey = false;  // the link runs on the default key
  bool newKey = false;      // a new unit key was entered since the link opened
};

// The refusal of the checks, or none; the static-only note is given on the way.
std::optional<std::uint32_t> CheckSave(const CParamImage& image, const SaveFlags& flags, ISaveUi& ui);

class CParamSave {
 public:
  using SendFn = std::function<void(std::uint8_t command, std::span<const std::uint8_t> data)>;
  enum class State { kIdle, kWriting, kDone, kFailed };

  CParamSave(CParamImage& image, SendFn send) : m_image(image), m_send(std::move(send)) {}

  // The checks and the question, then the first write (or command 2 when nothing changed).
  // False when refused.
  bool Start(const SaveFlags& flags, ISaveUi& ui, int sends, std::chrono::milliseconds interval);
  // A serial line: every write is read back (set before Start).
  void SetReadBack(bool readBack) { m_readBack = readBack; }
  // A block answer of the unit (the data of command 1): the write it confirms lets the next go.
  void OnWriteAnswer(std::span<const std::uint8_t> data);
  // A read answer while reading back: the block as the image holds it confirms the write; other
  // bytes send the write again, as one more try.
  void OnReadAnswer(std::span<const std::uint8_t> data);
  // Time passing: an unconfirmed write goes again, and after the last try the save fails.
  void Tick(std::chrono::milliseconds elapsed);
  State GetState() const { return m_state; }

 private:
  void SendCurrent();
  void SendTry();
  void Next();
  bool Current(std::span<const std::uint8_t> data) const;
  void Finish();

  CParamImage& m_image;
  SendFn m_send;
  std::vector<BlockRequest> m_writes;
  std::size_t m_next = 0;
  int m_sent = 0;
  int m_sends = 5;
  bool m_readBack = false;
  std::chrono::milliseconds m_interval{2000}, m_waited{0};
  State m_state = State::kIdle;
};
