#pragma once
// The directions of a unit to its neighbours: eight records of 32 bytes at 1536 with their domain
// names at 512, the rows the directions list shows for them, the live state of each direction
// from command 5, and the direction editor's fields and checks. Plain values and functions. GUI
// thread.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/configurator/PageFields.h"

inline constexpr int kDirectionCount = 8;
inline constexpr std::uint32_t kStrNoAddress = 1101, kStrNoAltAddress = 1102, kStrSamePorts = 1115,
                               kStrIdentTaken = 1076;
inline constexpr int kCtlDirIdent = 1030, kCtlDirDataPort = 1031, kCtlDirVoicePort = 1032, kCtlDirIp = 1034,
                     kCtlDirDomain = 1046, kCtlDirReturn = 1036, kCtlDirAltIp = 1037;

std::size_t DirectionAddress(int index);
std::size_t DomainAddress(int index);

// One row of the directions list: its record and the six columns (identifier, address, data
// port, voice port, alternative address, return time).
struct DirectionRow {
  int index = 0;
  std::array<std::wstring, 6> columns;
};
// The records of kind 0, 1 or 2 in order; `extended`: the unit keeps domain names.
std::vector<DirectionRow> DirectionRows(const CParamImage& image, bool extended);
// Where an insert goes: the first record of a kind other than 1 and 2.
std::optional<int> InsertPlace(const CParamImage& image);
// Erases the record and empties its domain.
void DeleteDirection(CParamImage& image, int index);

// A direction's live state, as the unit's answers tell it.
struct DirectionState {
  int number = 0, remaining = 0, status = 0;
  std::uint32_t ident = 0, ip = 0;
  std::uint32_t dataPort = 0, voicePort = 0;
  int ipNumber = 0, returnTime = 0;
};
class CStatusDirections {
 public:
  // What an answer asks of the page: the numbers to ask for next, and whether to redraw.
  struct Step {
    std::vector<int> ask;
    bool redraw = false;
  };
  // Command 5's answer data behind the command byte: 0 the number (1 first), 1 the count, 2 the
  // minutes remaining, 3 the status, 4..6 the identifier, 7..10 the address, 11..14 the ports,
  // 15 bits 4..5 the address in use, 16 the return time. A short answer fills what it carries of
  // the direction's record; without number and count it is nothing.
  Step Take(std::span<const std::uint8_t> data);
  void Clear() { m_states.clear(); }
  // "Ном.", "Осталось(м)", "Идентификатор", "IP адрес", "Порт данных", "Порт звука", "Ном.IP",
  // "Возврат(м)" of each direction in order.
  std::vector<std::array<std::wstring, 8>> Rows() const;
  const std::map<int, DirectionState>& States() const { return m_states; }

 private:
  std::map<int, DirectionState> m_states;
};

// The editor's controls.
struct OneDirectInput {
  std::wstring ident, dataPort, voicePort;
  std::uint32_t ip = 0;
  std::wstring domain;
  bool alternative = false;
  std::wstring returnTime;
  std::uint32_t altIp = 0;
};
// The record and its domain as the editor opens them, erased fields at their defaults.
OneDirectInput ReadOneDirect(const CParamImage& image, int index);
struct OneDirectEnabled {
  bool domain, ip, alternative, returnTime, altIp;
};
OneDirectEnabled OneDirectEnabling(bool extended, bool hasDomain, bool alternative);
// The first check of OK that fails; the rows are the list's, to find the identifier elsewhere.
std::optional<PageError> CheckOneDirect(const OneDirectInput& input, int index,
                                        const std::vector<DirectionRow>& rows);
void WriteOneDirect(CParamImage& image, int index, const OneDirectInput& input);
