#pragma once
// The outside dispatch server as the console sees it: its interface IVEXODsp and the callback
// interface IVEXODspReceive that the server calls on the sink advised to it.
//
// Results keep the server's convention: S_OK success, S_FALSE a negative answer, E_FAIL a
// refusal; any other failure (a lost server, a call that timed out) means the connection must be
// rebuilt. DATE values are OLE dates as the server sends them (0.0 may mean "none"); counts are
// the sizes of the byte vectors. Implementations may be called from any thread; the sink's
// methods run on the transport's threads.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/link/prot/ComTypes.h"

namespace vexo {

// The five event fields of a journal event, in the order the server passes them.
struct EventFields {
  std::uint32_t AuxByte = 0;
  std::uint32_t AuxNumber = 0;
  std::uint32_t Flags = 0;
  std::uint32_t Status = 0;
  std::uint32_t Class = 0;
  bool operator==(const EventFields&) const = default;
};

using Bytes = std::vector<std::uint8_t>;

}  // namespace vexo

class IVEXODspReceive {
 public:
  virtual ~IVEXODspReceive() = default;
  virtual vexo::HRESULT Packet(std::uint32_t kind, std::uint32_t id, const vexo::Bytes& bytes) = 0;
  virtual vexo::HRESULT Event(std::int64_t key, std::uint32_t lift, double time,
                              const vexo::Bytes& faultBytes, const vexo::EventFields& fields,
                              const std::wstring& text, std::uint32_t value) = 0;
  virtual vexo::HRESULT ToolData(std::uint32_t unit, const vexo::Bytes& bytes) = 0;
  // The two further callbacks carry nothing the console uses.
  virtual vexo::HRESULT Method6(std::uint32_t a, std::uint32_t b, std::uint32_t c) = 0;
  virtual vexo::HRESULT Method7(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                std::uint32_t e, std::uint32_t f) = 0;
};

class IVEXODsp {
 public:
  struct StatDriv {
    std::uint32_t value = 0;
    double date = 0.0;
    std::array<std::uint32_t, 4> values{};
  };
  struct CheckPoint {
    std::uint32_t value1 = 0, value2 = 0;
    double date = 0.0;
    vexo::Bytes bytes;
  };
  struct LogRecord {
    std::int64_t key = 0;
    std::uint32_t lift = 0;
    double date = 0.0;
    vexo::Bytes faultBytes;
    vexo::EventFields fields;
    std::wstring text;
  };
  struct OpenLog {
    double from = 0.0, to = 0.0;
    std::array<std::uint32_t, 6> filters{};
    std::array<std::wstring, 3> texts;
  };
  struct Connection {
    std::uint32_t value = 0;
    std::wstring structure;
    std::vector<std::uint32_t> rights;  // as many as the server sends
    std::uint32_t modeWord = 0;
    std::uint32_t liftCount = 0;  // Connect2 only
    std::uint32_t structureId = 0;
  };

  virtual ~IVEXODsp() = default;

  virtual vexo::HRESULT GetUsers(std::wstring& users) = 0;
  virtual vexo::HRESULT OnGGS(std::uint32_t lift, std::uint32_t point) = 0;
  virtual vexo::HRESULT OffGGS(std::uint32_t lift) = 0;
  virtual vexo::HRESULT Event(std::uint32_t lift, double time, const vexo::Bytes& faultBytes,
                              const vexo::EventFields& fields, const std::wstring& text) = 0;
  virtual vexo::HRESULT Refresh() = 0;
  virtual vexo::HRESULT SubscripDial(std::uint32_t unit, std::uint32_t mode) = 0;
  virtual vexo::HRESULT GetStatusGroup(std::uint32_t group, std::uint32_t& status) = 0;
  virtual vexo::HRESULT OpenScanState(std::uint32_t lift) = 0;
  virtual vexo::HRESULT NextState(std::uint32_t lift, std::uint32_t& value1, std::wstring& text,
                                  std::uint32_t& value2) = 0;
  virtual vexo::HRESULT CleanErr(std::uint32_t lift) = 0;
  virtual vexo::HRESULT MngOutput(std::uint32_t lift, std::uint32_t output, const vexo::Bytes& bytes) = 0;
  virtual vexo::HRESULT GradOff(std::uint32_t lift) = 0;
  virtual vexo::HRESULT TestGGS(std::uint32_t lift) = 0;
  virtual vexo::HRESULT Suspend(std::uint32_t lift) = 0;
  virtual vexo::HRESULT StateOpenLog(std::uint32_t& count, const OpenLog& selection) = 0;
  virtual vexo::HRESULT EventLog(std::uint32_t index, LogRecord& record) = 0;
  virtual vexo::HRESULT CloseLog() = 0;
  virtual vexo::HRESULT ParamStatist(std::uint32_t lift, double& date, double& value) = 0;
  virtual vexo::HRESULT StateOpenStatist(std::uint32_t& count, std::uint32_t lift, double from,
                                         double to) = 0;
  virtual vexo::HRESULT GetStatDriv(std::uint32_t index, std::uint32_t& lift, StatDriv& out) = 0;
  virtual vexo::HRESULT CloseStatDriv() = 0;
  virtual vexo::HRESULT StateOpenErr(std::uint32_t& count, std::uint32_t lift, double from, double to) = 0;
  virtual vexo::HRESULT GetCheckPoint(std::uint32_t index, std::uint32_t& lift, CheckPoint& out) = 0;
  virtual vexo::HRESULT CloseCheckPoint() = 0;
  virtual vexo::HRESULT SendMsg(std::uint32_t unit, std::uint32_t value, const vexo::Bytes& bytes) = 0;
  virtual vexo::HRESULT SubscripMsg(std::uint32_t unit, std::uint32_t on) = 0;
  virtual vexo::HRESULT GetPathGGS(std::wstring& path) = 0;
  virtual vexo::HRESULT ChangeUser(const std::wstring& user, const std::wstring& password,
                                   std::uint32_t& value) = 0;
  virtual vexo::HRESULT SetStructAndUsers(const std::wstring& structure, const std::wstring& users) = 0;
  virtual vexo::HRESULT StatLUNode(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                   std::array<std::uint32_t, 7>& out) = 0;
  virtual vexo::HRESULT RefreshLU(std::uint32_t lift) = 0;
  virtual vexo::HRESULT ReConnect(Connection& out) = 0;
  virtual vexo::HRESULT Connect2(const std::wstring& program, const std::wstring& user,
                                 const std::wstring& password, const std::wstring& profile,
                                 Connection& out) = 0;
  virtual vexo::HRESULT SaveProfile(const std::wstring& number, const std::wstring& profile) = 0;
  virtual vexo::HRESULT StateCar(std::uint32_t lift, std::wstring& text, double& date1, double& date2) = 0;

  // The connection point: the server calls the sink until Unadvise or until the connection goes.
  virtual vexo::HRESULT Advise(std::shared_ptr<IVEXODspReceive> sink, std::uint32_t& cookie) = 0;
  virtual vexo::HRESULT Unadvise(std::uint32_t cookie) = 0;
};
