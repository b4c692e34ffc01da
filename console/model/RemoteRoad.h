#pragma once
// The root's road over the remote link: the commands are messages queued on the root's sender,
// the questions requests that wait for their answer; a request that fails is logged and reports
// false. The voice goes its own way on this link: only the root's voice target changes.
#include "console/model/ServerRoad.h"

class CRoot;
class CSendDisp;
class ErrorXML;

namespace vexo {

class RemoteRoad final : public ServerRoad {
 public:
  explicit RemoteRoad(CRoot& root) : m_root(root) {}

  bool OnGGS(std::uint32_t lift, std::uint32_t point) override;
  bool OffGGS(std::uint32_t lift) override;
  bool SubscripDial(std::uint32_t unit, std::uint32_t mode) override;
  bool GetStatusGroup(std::uint32_t group, std::uint32_t& status) override;
  void OpenScanState(std::uint32_t lift) override;
  bool NextState(std::uint32_t lift, std::uint32_t& value1, std::wstring& text,
                 std::uint32_t& value2) override;
  bool StateCar(std::uint32_t lift, std::wstring& text, OleDate& date1, OleDate& date2) override;
  bool MngOutput(std::uint32_t lift, std::uint8_t output, std::span<const std::uint8_t> bytes) override;
  bool Command(LiftCommand command, std::uint32_t lift) override;
  bool StateOpenLog(const CDispMsg::OpenJour& selection, std::uint32_t& count) override;
  bool StateOpenStatist(const CDispMsg::OpenSel& selection, std::uint32_t& count) override;
  bool StateOpenErr(const CDispMsg::OpenSel& selection, std::uint32_t& count) override;
  RecordAnswer EventLog(std::uint32_t index, CJourRecord& record) override;
  // A record whose flags carry the top bit is one the server could not give.
  bool Usable(const CJourRecord& record) const override { return (record.Flags & 0x80000000u) == 0; }
  bool CloseLog() override;
  bool ParamStatist(std::uint32_t lift, OleDate& date, double& value) override;
  bool GetStatDriv(std::uint32_t index, std::int32_t& lift, std::uint32_t& value, OleDate& date,
                   std::array<std::uint32_t, 4>& values) override;
  bool CloseStatDriv() override;
  bool GetCheckPoint(std::uint32_t index, std::int32_t& lift, std::uint32_t& value1, std::uint32_t& value2,
                     OleDate& date, std::uint32_t& count,
                     std::array<std::uint8_t, kCheckPointBytes>& bytes) override;
  bool CloseCheckPoint() override;
  bool SendMsg(std::uint32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) override;
  bool SubscripMsg(std::uint32_t unit, bool on) override;
  bool ChangeUser(const std::wstring& user, const std::wstring& extra, const std::wstring& password,
                  std::uint32_t& value) override;
  bool SaveProfile(const std::wstring& number, const std::wstring& profile) override;
  void StatLUNode() override {}  // the remote link has no such request
  bool Event(const CJourRecord& record) override;

 private:
  CSendDisp& Sender();
  // A message into the sender's queue; false when it could not be built.
  bool Put(const CDispMsg& message, bool made);
  // A request's failure into the main log.
  void LogFailure(const ErrorXML& error);
  // One selection of a lift's records over a period.
  bool OpenSelection(std::uint32_t (CSendDisp::*open)(std::uint32_t, const OleDate&, const OleDate&),
                     const CDispMsg::OpenSel& selection, std::uint32_t& count);

  CRoot& m_root;
};

}  // namespace vexo
