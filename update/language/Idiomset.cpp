/*
 * Prints the service's notices as they come and holds the calling thread until one of them ends
 * the wait or the time runs out. The bus's thread comes in through Notification, which shares the
 * printer, the event and the failure flag with IdiomsetMain. The connection is let go before the
 * flag is turned into the exit code.
 */
#include "update/language/Idiomset.h"

#include "platform/text/Text.h"
#include "update/service/lib/Language.h"

namespace vexo::glossan {

void CLinePrinter::Line(const std::wstring& text) {
  std::lock_guard lock(m_lock);
  m_out << ToUtf8(text) << '\n' << std::flush;
}

renovo::HRESULT CIdiomsetReceive::Notification(std::uint32_t Cod, std::uint32_t, const std::wstring& aDescription) {
  m_printer.Line(aDescription);
  // An error only marks the run as failed; the wait goes on until completion or shutdown.
  if (Cod == renovo::nfErrorLanguage) m_failed = true;
  if (Cod == renovo::nfComplete || Cod == renovo::nfShutdown) m_done.Set();
  return renovo::S_OK;
}

int IdiomsetMain(const Connector& connect, const std::filesystem::path& programFolder, std::ostream& out,
                 std::chrono::milliseconds wait) {
  std::wstring language = L"ENU";
  renovo::ReadLanguage(language);
  const std::wstring root = ClientRootPath(FromUtf8(programFolder.string()));
  Event done(Event::Mode::Auto);
  CLinePrinter printer(out);
  CIdiomsetReceive sink(printer, done);
  std::unique_ptr<renovo::IRenovoMng> pIRenovo;
  const auto failure = StartLanguageSwitch(connect, sink, L"pIRenovo", L"Idiomset", language, root, pIRenovo);
  if (failure) {
    // After a failed start no notice is awaited, so the wait below returns at once instead of
    // running its full time.
    done.Set();
    printer.Line(failure->step + L" " + std::to_wstring(failure->hr));
  }
  done.Wait(wait);
  pIRenovo.reset();
  return failure || sink.Failed() ? 1 : 0;
}

}  // namespace vexo::glossan
