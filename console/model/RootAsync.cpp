// The root's asynchronous server requests: the three selection openings and the statistics
// parameters run on the thread pool while the calling thread keeps dispatching its messages.
#include "console/model/Root.h"

namespace {

// Type 47 carries the lift as a 32-bit value behind the type byte.
constexpr std::size_t kParamStatistLength = 7;

IVEXODsp::OpenLog ToOpenLog(const CDispMsg::OpenJour& s) {
  IVEXODsp::OpenLog out;
  out.from = s.from.Value();
  out.to = s.to.Value();
  out.filters = {s.n1, s.n2, s.n3, static_cast<std::uint32_t>(s.b1), s.b2, s.w1};
  out.texts = {s.text1, s.text2, s.text3.value_or(std::wstring())};
  return out;
}

}  // namespace

bool CRoot::CallAsync(const CDispMsg& request, CDispMsg& reply) {
  reply.Clear();
  if (!m_asyncCall) return false;
  return m_asyncCall->CallAsync(request, reply);
}

void CRoot::AsyncProc(const CDispMsg& request, CDispMsg& reply) {
  reply.Clear();
  auto server = Server();
  if (!server) return;
  CDispMsg m = request;
  // Each request: its server call, the reply it makes, and the text of a second failure.
  std::function<vexo::HRESULT(IVEXODsp&)> call;
  std::function<bool()> answer;
  const wchar_t* failure = nullptr;
  std::uint32_t count = 0;
  switch (m.Type()) {
    case CDispMsg::kTypeOpenJour: {
      CDispMsg::OpenJour s;
      if (!m.ParseOpenJour(s)) return;
      call = [sel = ToOpenLog(s), &count](IVEXODsp& d) { return d.StateOpenLog(count, sel); };
      answer = [&] { return reply.MakeJourOpened(count); };
      failure = L"Ошибка при запросе журнала";
      break;
    }
    case CDispMsg::kTypeOpenStatist:
    case CDispMsg::kTypeOpenErr: {
      CDispMsg::OpenSel s;
      const bool statist = m.Type() == CDispMsg::kTypeOpenStatist;
      if (!(statist ? m.ParseOpenStatist(s) : m.ParseOpenErr(s))) return;
      call = [s, statist, &count](IVEXODsp& d) {
        return statist ? d.StateOpenStatist(count, s.lift, s.from.Value(), s.to.Value())
                       : d.StateOpenErr(count, s.lift, s.from.Value(), s.to.Value());
      };
      answer = [&, statist] { return statist ? reply.MakeStatistOpened(count) : reply.MakeErrOpened(count); };
      failure = statist ? L"Ошибка при запросе статистики" : L"Ошибка при запросе ошибок";
      break;
    }
    case CDispMsg::kTypeStatParamReq: {
      std::uint32_t lift = 0;
      if (m.Length() < kParamStatistLength || !m.ParseStatParamReq(lift)) return;
      auto date = std::make_shared<double>(0.0);
      auto value = std::make_shared<double>(0.0);
      call = [lift, date, value](IVEXODsp& d) { return d.ParamStatist(lift, *date, *value); };
      // A message carries no date status: the server's 0.0 for "no date" travels as it is.
      answer = [&reply, lift, date, value] {
        return reply.MakeStatParam({lift, vexo::OleDate(*date), *value});
      };
      failure = L"Ошибка при запросе параметров статистики";
      break;
    }
    default:
      return;
  }
  // Every failure, E_FAIL included, earns one reconnect.
  vexo::HRESULT hr = call(*server);
  if (hr < 0) {
    server.reset();
    ConnectServer();
    server = Server();
    if (server) hr = call(*server);
  }
  if (hr < 0) throw ErrorXML(failure, static_cast<std::uint32_t>(hr));
  if (!answer()) reply.Clear();
}
