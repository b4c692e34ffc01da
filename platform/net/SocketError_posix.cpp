/*
 * Folds two kinds of system failure, errno values and getaddrinfo codes, into SocketError. Both
 * factories of NetError end in a code that counts as failed, even when errno was 0, because
 * NetResult asserts that of an error it is given. They also keep the raw numbers, from which Text
 * later fetches the description, so system errors that share one code still have their own texts.
 */
#include "platform/net/SocketError.h"

#include <netdb.h>

#include <cerrno>

#include "platform/errors/SystemError.h"
#include "platform/text/Text.h"

namespace vexo {

// Several errors may share one code, and an unlisted one becomes SystemCallFailure. 0 gives None,
// so a caller that knows its call failed must handle that itself, as FromSystem does.
SocketError SocketErrorFromSystem(int e) {
  switch (e) {
    case 0:
      return SocketError::None;
    case EINTR:
      return SocketError::Interrupted;
    case EBADF:
      return SocketError::BadHandle;
    case EACCES:
    case EPERM:
      return SocketError::AccessDenied;
    case EFAULT:
      return SocketError::Fault;
    case EINVAL:
      return SocketError::InvalidArgument;
    case EMFILE:
    case ENFILE:
      return SocketError::TooManySockets;
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two numbers differ, since a switch can't have the same case value
    // twice.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
      return SocketError::WouldBlock;
    case EINPROGRESS:
      return SocketError::InProgress;
    case EALREADY:
      return SocketError::AlreadyInProgress;
    case ENOTSOCK:
      return SocketError::NotSocket;
    case EDESTADDRREQ:
      return SocketError::DestinationRequired;
    case EMSGSIZE:
      return SocketError::MessageTooLong;
    case EPROTOTYPE:
      return SocketError::ProtocolType;
    case ENOPROTOOPT:
      return SocketError::ProtocolOption;
    case EPROTONOSUPPORT:
      return SocketError::ProtocolNotSupported;
    case ESOCKTNOSUPPORT:
      return SocketError::SocketTypeNotSupported;
#if EOPNOTSUPP != ENOTSUP
    // The same guard against a repeated case value.
    case ENOTSUP:
#endif
    case EOPNOTSUPP:
      return SocketError::OperationNotSupported;
    case EAFNOSUPPORT:
      return SocketError::AddressFamilyNotSupported;
    case EADDRINUSE:
      return SocketError::AddressInUse;
    case EADDRNOTAVAIL:
      return SocketError::AddressNotAvailable;
    case ENETDOWN:
      return SocketError::NetworkDown;
    case ENETUNREACH:
      return SocketError::NetworkUnreachable;
    case ENETRESET:
      return SocketError::NetworkReset;
    case ECONNABORTED:
      return SocketError::ConnectionAborted;
    // Writing to a connection the peer has dropped; Windows calls that a reset.
    case EPIPE:
    case ECONNRESET:
      return SocketError::ConnectionReset;
    case ENOBUFS:
    case ENOMEM:
      return SocketError::NoBuffers;
    case EISCONN:
      return SocketError::IsConnected;
    case ENOTCONN:
      return SocketError::NotConnected;
    case ESHUTDOWN:
      return SocketError::Shutdown;
    case ETIMEDOUT:
      return SocketError::TimedOut;
    case ECONNREFUSED:
      return SocketError::ConnectionRefused;
    case EHOSTDOWN:
      return SocketError::HostDown;
    case EHOSTUNREACH:
      return SocketError::HostUnreachable;
    default:
      return SocketError::SystemCallFailure;
  }
}

NetError NetError::FromSystem(int systemError) {
  NetError e;
  e.m_system = systemError;
  e.m_code = SocketErrorFromSystem(systemError);
  // errno 0 after a failed call would otherwise read as success.
  if (e.m_code == SocketError::None) e.m_code = SocketError::SystemCallFailure;
  return e;
}

// Resolver codes are a number space of their own, so they don't go through SocketErrorFromSystem;
// errno decides the code only under EAI_SYSTEM.
NetError NetError::FromResolver(int resolverError, int systemError) {
  NetError e;
  e.m_resolver = resolverError;
  e.m_system = systemError;
  switch (resolverError) {
    case EAI_NONAME:
      e.m_code = SocketError::HostNotFound;
      break;
    case EAI_AGAIN:
      e.m_code = SocketError::TryAgain;
      break;
    case EAI_FAIL:
      e.m_code = SocketError::NoRecovery;
      break;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      // The name is known here but has no address that fits, unlike HostNotFound above.
      e.m_code = SocketError::NoData;
      break;
    case EAI_MEMORY:
      e.m_code = SocketError::NotEnoughMemory;
      break;
    case EAI_SERVICE:
      e.m_code = SocketError::TypeNotFound;
      break;
    case EAI_FAMILY:
      e.m_code = SocketError::AddressFamilyNotSupported;
      break;
    case EAI_SOCKTYPE:
      e.m_code = SocketError::SocketTypeNotSupported;
      break;
    case EAI_BADFLAGS:
      e.m_code = SocketError::InvalidArgument;
      break;
    case EAI_SYSTEM:
      e.m_code = SocketErrorFromSystem(systemError);
      break;
    default:
      e.m_code = SocketError::SystemCallFailure;
      break;
  }
  // Still None when the resolver reports EAI_SYSTEM while errno is 0.
  if (e.m_code == SocketError::None) e.m_code = SocketError::SystemCallFailure;
  return e;
}

// The resolver's own text comes first; under EAI_SYSTEM it would say no more than that a system
// error happened, so errno's text is used. With both numbers 0 the result is empty.
std::wstring NetError::Text() const {
  if (m_resolver != 0 && m_resolver != EAI_SYSTEM) return FromUtf8(gai_strerror(m_resolver));
  if (m_system != 0) return SystemErrorText(static_cast<std::uint32_t>(m_system));
  return {};
}

}  // namespace vexo
