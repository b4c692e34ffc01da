#pragma once
// What Glossan's dialog does with the update service, without its widgets: each Start stores the
// chosen language in the machine setting and asks the service through a new connection, letting
// the one before go; the notices go to the list, and the dialog hears of them by its messages.
// The connection is let go on completion, at the next Start and at the end. GUI thread, but for
// the sink, which the bus's thread calls.
#include <memory>
#include <optional>
#include <string>

#include "platform/messages/MessageSink.h"
#include "update/language/LanguageSwitch.h"
#include "update/language/Notices.h"

namespace vexo::glossan {

class CGlossanSession {
 public:
  CGlossanSession(Connector connect, IMessageSink& dialog, std::wstring rootPath)
      : m_connect(std::move(connect)), m_sink(m_notices, dialog), m_rootPath(std::move(rootPath)) {}
  ~CGlossanSession() { Drop(); }

  // The text to report (step, code and its words) when a step failed; the dialog stays usable.
  std::optional<std::wstring> Start(const std::wstring& land);
  void Drop() { m_pIRenovo.reset(); }
  bool Connected() const { return m_pIRenovo != nullptr; }
  const CNoticeList& Notices() const { return m_notices; }

 private:
  Connector m_connect;
  CNoticeList m_notices;
  CReceive m_sink;  // outlives the connection that calls it
  std::wstring m_rootPath;
  std::unique_ptr<renovo::IRenovoMng> m_pIRenovo;
};

}  // namespace vexo::glossan
