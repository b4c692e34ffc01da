#pragma once
// Socket and resolver failures as one portable code. The values are the Windows Sockets numbers,
// because the links report and compare those (10004 interrupted, 10040 datagram too long, 10052 and
// 10054 resets, 10060 timed out); the system's own error is kept beside the code for the text.
// Values: any thread.
#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vexo {

enum class SocketError : std::uint32_t {
  None = 0,
  NotEnoughMemory = 8,
  Interrupted = 10004,  // the socket was closed while a call waited on it
  BadHandle = 10009,
  AccessDenied = 10013,
  Fault = 10014,
  InvalidArgument = 10022,
  TooManySockets = 10024,
  WouldBlock = 10035,
  InProgress = 10036,
  AlreadyInProgress = 10037,
  NotSocket = 10038,  // the socket is not open
  DestinationRequired = 10039,
  MessageTooLong = 10040,  // a datagram did not fit the buffer; it is consumed
  ProtocolType = 10041,
  ProtocolOption = 10042,
  ProtocolNotSupported = 10043,
  SocketTypeNotSupported = 10044,
  OperationNotSupported = 10045,
  AddressFamilyNotSupported = 10047,
  AddressInUse = 10048,
  AddressNotAvailable = 10049,
  NetworkDown = 10050,
  NetworkUnreachable = 10051,
  NetworkReset = 10052,
  ConnectionAborted = 10053,
  ConnectionReset = 10054,
  NoBuffers = 10055,
  IsConnected = 10056,
  NotConnected = 10057,
  Shutdown = 10058,
  TimedOut = 10060,
  ConnectionRefused = 10061,
  HostDown = 10064,
  HostUnreachable = 10065,
  SystemCallFailure = 10107,  // any system error without a closer match; the text tells which
  TypeNotFound = 10109,
  HostNotFound = 11001,
  TryAgain = 11002,
  NoRecovery = 11003,
  NoData = 11004,
};

// The one place where the system's error numbers become our codes.
SocketError SocketErrorFromSystem(int systemError);

class NetError {
 public:
  NetError() = default;
  // From a failed system call's errno.
  static NetError FromSystem(int systemError);
  // From a failed name resolution (the resolver's own code; errno for its "system error" code).
  static NetError FromResolver(int resolverError, int systemError);

  bool Failed() const { return m_code != SocketError::None; }
  SocketError Code() const { return m_code; }
  std::uint32_t Number() const { return static_cast<std::uint32_t>(m_code); }
  int SystemError() const { return m_system; }
  // The system's or the resolver's description, one line.
  std::wstring Text() const;

  friend bool operator==(const NetError& e, SocketError code) { return e.m_code == code; }

 private:
  SocketError m_code = SocketError::None;
  int m_system = 0;
  int m_resolver = 0;
};

// A value or the failure that stopped it.
template <typename T>
class NetResult {
 public:
  NetResult(T value) : m_value(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  NetResult(NetError error) : m_error(error) { assert(error.Failed()); }  // NOLINT

  bool Ok() const { return m_value.has_value(); }
  explicit operator bool() const { return Ok(); }
  T& operator*() { return *m_value; }
  const T& operator*() const { return *m_value; }
  T* operator->() { return &*m_value; }
  const T* operator->() const { return &*m_value; }
  const NetError& Error() const { return m_error; }

 private:
  std::optional<T> m_value;
  NetError m_error;
};

}  // namespace vexo
