#pragma once
// The root's road to the dispatch server on this computer: each operation is a method of the
// server object under the root's failure rule (a reconnect and a second call), the selections and
// the statistics parameters an asynchronous request on the thread pool.
#include "console/model/ServerRoad.h"

class CRoot;

namespace vexo {

class BusRoad final : public ServerRoad {
 public:
  explicit BusRoad(CRoot& root) : m_root(root) {}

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
  bool Usable(const CJourRecord&) const override { return true; }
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
  void StatLUNode() override;
  bool Event(const CJourRecord& record) override;

 private:
  // A request of the asynchronous kind, made and its answer parsed into the count.
  bool OpenSelection(bool made, CDispMsg& request, bool (CDispMsg::*parse)(CDispMsg::Opened&),
                     std::uint32_t& count);

  CRoot& m_root;
};

}  // namespace vexo
