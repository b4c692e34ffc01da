#pragma once
// One simulated lift unit as the console's tools meet it through the dispatch server: what it
// says of itself when asked (type, variant, version, capability bits) and how it answers each
// tool's requests. A request of kind k is answered with kind k - 32 and the same sub-code, from
// the unit's own line controller and slot to the console's root slot; a request no protocol
// knows is not answered. One thread at a time (the park locks its units).
//
// The protocols live in files of their own (Identification.cpp, InputsCheck.cpp, LiftDisplay.cpp,
// Nvram.cpp, Quality.cpp, ServiceTool.cpp, StationTerminal.cpp): each adds its row to the table in
// UnitModel.cpp and its state to the model.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/link/lu/MesLU.h"
#include "tests/peers/unit/IapModule.h"
#include "tests/peers/unit/NvramUnit.h"
#include "tests/peers/unit/ParamStates.h"

namespace vexo::peers {

struct UnitIdentity {
  std::uint8_t type = 6;
  std::uint8_t variant = 1;
  std::uint8_t major = 1, minor = 2, build = 3;  // the firmware version
  std::uint8_t mode = 1;                         // the voice mode, 0 to 3
  std::uint8_t capabilities = 0x08;              // bits 2 to 5 of the third value (3 NVRAM words, 4 IAP)
  bool mecs = true, rmem = true;                 // the transits: bits 2 and 3 of the second value
  bool longForm = true;                          // the 30-byte answer, else the 14-byte one
  std::uint8_t layout = 1;                       // the parameter layout its V7 identification names
  std::uint8_t features = 0x02;                  // its V7 identification's byte 15: 1 extended area, 2 time service
  bool mqtt = false;                             // bit 0 of its byte 16
};

// How the unit misbehaves, set by option or by a command while it runs.
struct UnitKnobs {
  bool silent = false;    // answers nothing
  bool marked = false;    // answers carry the no-answer mark
  int delayMs = 0;        // each answer this late
  int inputsLength = 10;  // payload bytes of the inputs answer
};

class UnitModel {
 public:
  explicit UnitModel(const UnitIdentity& identity = {});

  // The answer to one request message; none when the unit stays silent or knows no answer.
  std::optional<CMesLU> Answer(const CMesLU& request);
  // "silent 1", "marked 0", "delay 500", "type 14", "inputs <hex>", "inputs-length 7",
  // "nvram-active 0", "self-check 0", "quality-test 0", "channel 40", the car's "floor 3",
  // "floors 12", "door 3", "load 2", "mode 5", "link 0", "state-length 22", "faults <hex>",
  // "iap 1" (capability bit 4), the IAP module's knobs (IapModule::Set) and the NVRAM tool's
  // (NvramUnit.h); false for anything else.
  bool Set(const std::string& knob, const std::string& value);

  UnitIdentity identity;
  UnitKnobs knobs;
  // The inputs check's protocol: the 35 inputs as ten 6-bit payload bytes, and how often they
  // were asked for (the simulation moves the car between asks).
  std::array<std::uint8_t, 10> inputs{};
  int inputsAsked = 0;
  // The NVRAM word protocol: the 64-byte user parameter memory, word 0 the firmware version, byte
  // 17 0x55 while the table is active (Nvram.cpp).
  std::array<std::uint8_t, 64> nvram{};
  NvramUnit nvramTool;  // the NVRAM tool's side of it (NvramUnit.cpp)
  // The request being answered, while its payload is made.
  const CMesLU* request = nullptr;
  // The state panels' protocol: the car as the unit sees it, the length of its state answer (21,
  // 22 or 30 bytes: the formats it knows) and the sub-codes its line controller polls for the
  // console, with their period codes.
  struct Car {
    int floor = 1, floors = 9;
    int door = 4;    // 1 opening, 2 closing, 3 open, 4 closed
    int motion = 0;  // 0 standing, 1 up, 2 down
    int load = 0;    // 0 to 3
    int mode = 0;
    bool link = true;
    std::uint64_t calls = 0, orders = 0;  // level n is bit n - 1
  } car;
  int stateLength = 30;
  int stateAsked = 0;
  std::array<int, 16> polled{};  // by sub-code: the period code, 0 when not polled
  std::array<std::uint8_t, 10> faults{};  // eight flag bytes and the two extra bytes
  // The keypad's and the station terminal's transit (58/14): the session a key opened last, the
  // last key (the RMEM code and qualifier, or the MECS code) and the chart's running sample.
  enum class Transit { None, Rmem, Mecs } transit = Transit::None;
  int lastCode = -1, lastQualifier = -1;
  std::uint32_t chartSample = 0;
  // The loudspeaker-link quality test (Quality.cpp): whether the unit can measure, the channel's
  // quality it finds and what it reports.
  struct Quality {
    bool supported = true;
    int channel = 72;
    int measured = 0, average = 0, attempts = 3, measures = 0;
  } quality;
  // The firmware pages' protocol (58/17, Iap.cpp); the unit offers it with capability bit 4.
  IapModule iap;
  // The backup battery test (Battery.cpp), on types 12 and 14; the raw counts of its voltages.
  struct Battery {
    bool supported = true, running = false, bad = false;
    int minutes = 0, testMinutes = 5, starts = 0, stops = 0;
    int result = 0;  // 0 unknown, 1 good, 2 bad
    std::uint8_t present = 200, uzar = 190, ustart = 0, ufinish = 0, next = 12;
  } battery;
};

// The payloads of the protocols, from their own files.
std::vector<std::uint8_t> IdentificationPayload(const UnitModel& unit);
std::vector<std::uint8_t> InputsPayload(UnitModel& unit);
std::vector<std::uint8_t> StatePayload(UnitModel& unit);
std::vector<std::uint8_t> PositionPayload(const UnitModel& unit);
std::vector<std::uint8_t> FaultPayload(const UnitModel& unit);
// A line controller's periodic poll for the console (kind 46): kept, and answered at once as the
// sub-code's request would be; none for a cancel or a sub-code without an answer.
std::optional<CMesLU> PeriodicPoll(UnitModel& unit, const CMesLU& request);
// A 58/14 request; none when it asks for no answer (a keep-alive, a session end).
std::optional<std::vector<std::uint8_t>> RmemPayload(UnitModel& unit, const CMesLU& request);
std::optional<std::vector<std::uint8_t>> MecsPayload(UnitModel& unit, const CMesLU& request);
// Bytes into 6-bit values, three into four, low bits first; `values` of them, zeros behind.
std::vector<std::uint8_t> PackSixBits(std::span<const std::uint8_t> bytes, std::size_t values);
// A type-6 unit's inputs at rest: powered, doors shut, D26 set.
std::array<std::uint8_t, 10> RestingInputs();
std::vector<std::uint8_t> NvramPayload(UnitModel& unit);
std::optional<std::vector<std::uint8_t>> QualityPayload(UnitModel& unit, const CMesLU& request);
// The data of the unit's V7 identification answer (command 0 of the service frames): type,
// variant as sub-code, the layout in byte 10, the version in bytes 12 to 14 and the feature bits
// in 15 and 16.
std::vector<std::uint8_t> V7IdentificationData(const UnitIdentity& identity);
// The unit's 2048-byte parameter memory as a fresh unit of that identity holds it: erased, with
// its identifier and the two descriptors (at 384 on type 14 and on type 12 with layout 2, else 256).
std::array<std::uint8_t, 2048> FreshParams(const UnitIdentity& identity, std::uint32_t ident);
// The configurator's service commands on that memory (`request` from the command byte on): 1 reads
// a block (answered with it) or writes one (answered with its header unless `answerWrites` is
// off), 4, 5 and 8 the live states (ParamStates.h; none given: their defaults), 2 store and
// restart (never answered). `note` gets "WRITE a=<address> n=<count>" or "SAVE". None: no answer.
std::optional<std::vector<std::uint8_t>> ParamServiceAnswer(std::array<std::uint8_t, 2048>& params,
                                                            std::span<const std::uint8_t> request, bool answerWrites,
                                                            std::string* note, const ParamStates* states = nullptr);
// The reboot (58/18 with 2, 0, 0, 0): counted, never answered; any other command of that kind is
// the loudspeaker-link quality test's.
std::optional<std::vector<std::uint8_t>> RebootPayload(UnitModel& unit, const CMesLU& request);
std::array<std::uint8_t, 64> FreshNvram(const UnitIdentity& identity);
// The battery test (Battery.cpp): 58/18 with the command byte 11; the slot's own poll (56) and
// battery command (46 with 4); V7 service command 23 (`request` from the command byte on).
bool BatterySupported(const UnitModel& unit);
std::optional<std::vector<std::uint8_t>> BatteryPayload(UnitModel& unit, const CMesLU& request);
std::optional<CMesLU> BatterySlotAnswer(UnitModel& unit, const CMesLU& request);
std::optional<std::vector<std::uint8_t>> BatteryV7Answer(UnitModel& unit, std::span<const std::uint8_t> request);
// "battery 0" (no test), "battery-bad 1" (the next test ends bad), "battery-minutes 3".
bool SetBatteryKnob(UnitModel& unit, const std::string& knob, int value);

}  // namespace vexo::peers
