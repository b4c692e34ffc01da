#pragma once
// The dispatch server's operations as one road carries them: the remote link to a server on
// another computer, or the server on this computer over the session bus. The root keeps what is
// the same on both (the selection count, the record cache, administrator mode, the defaults of
// the outputs) and hands the rest to the road of its connection. Ids are the server's (a lift's
// or a unit's IdDB as 32 bits). Caller's thread (GUI thread, dialog workers, pool work items).
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/link/disp/DispMsg.h"
#include "console/model/JourRecord.h"

namespace vexo {

class ServerRoad {
 public:
  static constexpr std::size_t kCheckPointBytes = 256;
  // The commands for one lift that carry only the lift.
  enum class LiftCommand { GradOff, TestGGS, Suspend, RefreshLU, CleanErr };
  // What the server gave for one record of the event log.
  enum class RecordAnswer {
    None,     // nothing: the record is as it came
    Record,   // the record
    Refusal,  // a record, with the server's "no": kept, but not shown as an answer
  };

  virtual ~ServerRoad() = default;

  // Switches the voice link to the lift on or off; true when the server did it.
  virtual bool OnGGS(std::uint32_t lift, std::uint32_t point) = 0;
  virtual bool OffGGS(std::uint32_t lift) = 0;
  virtual bool SubscripDial(std::uint32_t unit, std::uint32_t mode) = 0;
  // status is 0 on entry.
  virtual bool GetStatusGroup(std::uint32_t group, std::uint32_t& status) = 0;
  virtual void OpenScanState(std::uint32_t lift) = 0;
  virtual bool NextState(std::uint32_t lift, std::uint32_t& value1, std::wstring& text,
                         std::uint32_t& value2) = 0;
  // The dates are null on entry.
  virtual bool StateCar(std::uint32_t lift, std::wstring& text, OleDate& date1, OleDate& date2) = 0;
  virtual bool MngOutput(std::uint32_t lift, std::uint8_t output, std::span<const std::uint8_t> bytes) = 0;
  virtual bool Command(LiftCommand command, std::uint32_t lift) = 0;

  // The three selections: the count of records opened, set only when true.
  virtual bool StateOpenLog(const CDispMsg::OpenJour& selection, std::uint32_t& count) = 0;
  virtual bool StateOpenStatist(const CDispMsg::OpenSel& selection, std::uint32_t& count) = 0;
  virtual bool StateOpenErr(const CDispMsg::OpenSel& selection, std::uint32_t& count) = 0;
  // The record at the position (the record fresh, its number set) into the record's fields.
  virtual RecordAnswer EventLog(std::uint32_t index, CJourRecord& record) = 0;
  // Whether a record this road gave, now or from the cache, is one to show.
  virtual bool Usable(const CJourRecord& record) const = 0;
  virtual bool CloseLog() = 0;
  // The date is null and the value 0 on entry.
  virtual bool ParamStatist(std::uint32_t lift, OleDate& date, double& value) = 0;
  virtual bool GetStatDriv(std::uint32_t index, std::int32_t& lift, std::uint32_t& value, OleDate& date,
                           std::array<std::uint32_t, 4>& values) = 0;
  virtual bool CloseStatDriv() = 0;
  virtual bool GetCheckPoint(std::uint32_t index, std::int32_t& lift, std::uint32_t& value1,
                             std::uint32_t& value2, OleDate& date, std::uint32_t& count,
                             std::array<std::uint8_t, kCheckPointBytes>& bytes) = 0;
  virtual bool CloseCheckPoint() = 0;
  virtual bool SendMsg(std::uint32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) = 0;
  virtual bool SubscripMsg(std::uint32_t unit, bool on) = 0;
  // value is 0 on entry.
  virtual bool ChangeUser(const std::wstring& user, const std::wstring& extra, const std::wstring& password,
                          std::uint32_t& value) = 0;
  virtual bool SaveProfile(const std::wstring& number, const std::wstring& profile) = 0;
  virtual void StatLUNode() = 0;
  // The operator's event for the journal (never in administrator mode).
  virtual bool Event(const CJourRecord& record) = 0;
};

}  // namespace vexo
