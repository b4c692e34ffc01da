/*
 * Carries a tool's link to one unit from the chosen connection kind to an answered identification,
 * and closes it again. SetranoOpenLink and FlasmoOpenLink follow the same path: choose a key,
 * start the transport through CUnitLink, then send the identification request. CUnitLink holds
 * nothing but a reference; the state of the link lives in CToolApp, so a fresh CUnitLink acts on
 * the link that an earlier one opened. m_typConnect decides between serial port and network in
 * each send and stop, so it has to keep the kind of the open link. Failures travel as ErrorXML to
 * the opening or stopping function, which logs them and does not pass them on.
 */
#include "tools/common/UnitLink.h"

#include <thread>

#include "common/link/crypto/SystemKeys.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

// Latin letters and the range 0400 to 04FF (Cyrillic) count. A character outside both, such as an
// accented Latin one, is neither letter nor digit: it adds to a key's length but does not meet the
// letter rule.
bool IsLetter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= 0x0400 && c <= 0x04FF);
}

CLinkKey DefaultLinkKey() { return CLinkKey{vexo::GetSystemKeys().defaultLinkKey}; }

// Takes the highest byte first: 0x0A000001 gives 10.0.0.1.
std::wstring Dotted(std::uint32_t hostOrder) {
  return vexo::Format(L"%d.%d.%d.%d", (hostOrder >> 24) & 0xFF, (hostOrder >> 16) & 0xFF, (hostOrder >> 8) & 0xFF,
                      hostOrder & 0xFF);
}

bool IsNetKind(int kind) { return kind == kTypIp || kind == kTypCloudButtons || kind == kTypCloudKey; }

// The unit's answer did not come: which of the three texts says why (Setrano's numbering).
std::uint32_t NotAnsweredText(CToolApp& app, int kind) {
  // Both flags are cleared by the openings before the request goes out, so they speak of this
  // attempt alone. The cloud is judged first, because without it nothing can be said about the
  // unit.
  if (kind == kTypCloudButtons) {
    if (!app.m_cloudAnswered) return kStrCloudNotFound;
    return app.m_unitAnswered ? kStrButtonsNotPressed : kStrUnitNotFound;
  }
  // The openings reset the beacon time before they start the link, so 0 stands for no beacon
  // during this attempt, not for an old one.
  if (app.m_receiver.LastBeaconTime() == 0) return kStrCloudNotFound;
  return app.m_unitAnswered ? kStrWrongKey : kStrUnitNotFound;
}

}  // namespace

std::uint32_t CheckCloudKey(std::wstring_view key) {
  if (key.empty()) return kStrNoKey;
  if (key.size() < 8) return kStrKeyRules;
  bool letter = false, digit = false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    letter = letter || IsLetter(key[i]);
    digit = digit || (key[i] >= L'0' && key[i] <= L'9');
    // Compares with the two characters before, hence i >= 2. "abbbcd12" is refused at i = 3, the
    // third b, while the pairs in "abbcdde1" pass.
    if (i >= 2 && key[i] == key[i - 1] && key[i] == key[i - 2]) return kStrKeyRules;
  }
  return letter && digit ? 0 : kStrKeyRules;
}

LinkKeyChoice ChooseLinkKey(const LinkTarget& t, const std::optional<CLinkKey>& guest) {
  switch (t.kind) {
    case kTypCloudButtons:
      // This kind takes no typed text: keyText is ignored and the guest key is required.
      if (!guest) throw ErrorXML(vexo::Format(L"%s\\%s - не задан", vexo::kKeysProfileKey, kGuestKeyStartValue), 0);
      return {*guest, false};
    case kTypIp:
    case kTypCloudKey:
      // An empty key means the default key on kind 1 in both modes, but on kind 3 only from the
      // command line. An empty key typed by hand for kind 3 would go on to FromPhrase; the
      // openings stop it earlier with CheckCloudKey.
      if (t.keyText.empty() && (t.commandLine || t.kind == kTypIp)) return {DefaultLinkKey(), true};
      return {t.commandLine ? CLinkKey::FromHex(t.keyText) : CLinkKey::FromPhrase(t.keyText), false};
    default:
      return {};
  }
}

// Converts the text as ChooseLinkKey does, but never puts the default key in its place. With an
// empty command-line key on kind 3, the key in the request and the key protecting the frames
// therefore come from different sources.
CLinkKey RequestKey(const LinkTarget& t) {
  return t.commandLine ? CLinkKey::FromHex(t.keyText) : CLinkKey::FromPhrase(t.keyText);
}

bool UseGateway(ToolKind tool, int kind, std::uint32_t local, std::uint32_t gateway) {
  if (tool == ToolKind::Flasmo && kind == kTypIp) return local != 0 && gateway != 0;
  auto usable = [](std::uint32_t a) { return a != 0 && a != 0xFFFFFFFFu; };
  return usable(local) && usable(gateway);
}

bool ApplyResendSwitches(const ToolSwitches& line, CSendV7& sender) {
  // Both values are checked before the sender is touched: 3 sends with an interval of 10001 change
  // neither setting.
  if (line.sends < 1 || line.sends > 10 || line.interval < 2000 || line.interval > 10000) return false;
  sender.SetResend(line.sends, line.interval);
  return true;
}

void CUnitLink::StartNet(const LinkTarget& t, const CLinkKey& key) {
  CToolApp& app = m_app;
  app.m_newKey = false;
  app.m_typConnect = t.kind;
  CEndpointV7 own;
  // The identifier is new at each start. It is kept in the receiver, from where the requests take
  // it as their source.
  RandomIdent(own);
  app.m_receiver.SetOwn(own);
  const bool gateway = UseGateway(app.Kind(), t.kind, t.local, t.gateway);
  app.m_receiver.SetLocal(gateway ? vexo::SockAddrV4::FromHostOrder(t.local) : vexo::SockAddrV4::Any());
  // Called without a gateway too, so that the mode of an earlier start is switched off.
  app.m_receiver.SetUseProt(gateway, vexo::SockAddrV4::FromHostOrder(t.gateway).NetworkOrder());
  app.m_secondary = t.kind == kTypCloudKey;
  app.m_sender.SetEncipher(t.kind == kTypCloudKey);
  if (t.kind == kTypIp) {
    app.m_sender.SetDirect(vexo::SockAddrV4::FromHostOrder(t.address, static_cast<std::uint16_t>(t.port)));
  } else if (t.kind == kTypCloudButtons) {
    app.m_sender.SetDirect(ResolveCloudAddress(app.m_cloudHost, kCloudPortButtons));
  } else {
    // The addresses are settled before either half starts, so an error in resolving the host
    // leaves this call with nothing started.
    app.m_sender.SetRelay(ResolveCloudAddress(app.m_cloudHost, kCloudPortKey));
  }
  // Begins with the sender's present endpoint: an identifier or device outside its range keeps the
  // value already there. The device of a default LinkTarget is 0, which is in range and does
  // replace it.
  CEndpointV7 unit = app.m_sender.Remote();
  if (t.ident >= 0 && t.ident <= kMaxIdentV7) unit.m_ident = t.ident;
  if (t.device >= 0 && t.device <= 255) unit.m_sub = static_cast<std::uint32_t>(t.device);
  app.m_sender.SetRemote(unit);
  app.m_sender.SetLinkKey(key);
  app.m_receiver.SetDefaultKey(key);
  if (gateway) app.Log(L"Use VEXOProt - GTW " + Dotted(t.gateway));
  // All settings come before the two starts, and the receiver runs first, so that it is listening
  // when the sender can put out its first frame.
  app.m_receiver.Start();
  app.m_sender.Start();
  // Flasmo leaves this line out on kind 1.
  if (app.Kind() == ToolKind::Setrano || t.kind != kTypIp) {
    const auto bound = app.m_receiver.BoundAddress();
    app.Log(vexo::Format(L"bind - %s:%d", Dotted(bound.HostOrder()), bound.Port()));
  }
}

void CUnitLink::StopNet() {
  const int kind = m_app.m_typConnect;
  // The sender stops first, so its closing frames go out while the receiver still runs.
  m_app.m_sender.StopTool(kind == kTypIp || kind == kTypCloudKey);
  m_app.m_receiver.Stop();
}

void CUnitLink::OpenSerial(const std::wstring& name) {
  m_app.m_typConnect = kTypCom;
  m_app.m_secondary = false;
  CEndpointV7 own, unit;
  own.m_sub = 1;
  if (m_app.Kind() == ToolKind::Flasmo) unit.m_sub = static_cast<std::uint32_t>(m_app.m_device & 0xFF);
  // Neither object is started on a serial line; they only hold the endpoints, which IdentRequest
  // and RequestUnitParams read from them for every kind.
  m_app.m_receiver.SetOwn(own);
  m_app.m_sender.SetRemote(unit);
  m_app.m_port.Open(vexo::ToUtf8(name));
}

void CUnitLink::StopSerial() { m_app.m_port.Stop(); }

bool CUnitLink::IsOpen() const {
  return m_app.m_typConnect == kTypCom ? m_app.m_port.IsOpen() : m_app.m_receiver.IsRunning();
}

CPackV7 CUnitLink::IdentRequest(const CLinkKey* key) const {
  CPackV7 frame(m_app.m_receiver.Own(), m_app.m_sender.Remote());
  if (key)
    frame.SetServiceData(0, key->m_key);
  else
    frame.SetServiceData(0, {});
  return frame;
}

void CUnitLink::SendToUnit(CPackV7 frame) {
  if (m_app.m_typConnect == kTypCom)
    m_app.m_port.Send(frame);
  else
    m_app.m_sender.Put(frame);
}

void CUnitLink::SendPaced(CPackV7 frame) {
  SendToUnit(std::move(frame));
  if (m_app.m_typConnect == kTypCom) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the unit's pace on the line
}

void CUnitLink::RequestUnitParams(bool withIdentification) {
  std::vector<CPackV7> frames;
  if (withIdentification) frames.push_back(IdentRequest(nullptr));
  for (int i = 0; i < 8; ++i) {
    const int offset = 1024 + 128 * i;
    // Offset with the low byte first, then the block length: i = 1 asks for offset 1152 (0x0480)
    // as 80 04 80 00. The last block begins at 1920, so the eight cover 1024 to 2047.
    const std::uint8_t data[4] = {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8), 128, 0};
    CPackV7 f(m_app.m_receiver.Own(), m_app.m_sender.Remote());
    f.SetServiceData(1, data);
    frames.push_back(f);
  }
  CPackV7 own(m_app.m_receiver.Own(), m_app.m_sender.Remote());
  own.SetServiceData(4, {});
  frames.push_back(own);
  // On a serial line this holds the calling thread for about a second: ten frames with the
  // identification, 100 ms after each.
  for (auto& f : frames) SendPaced(f);
}

namespace {

void CommonStop(CToolApp& app, ISetranoPage& page) {
  page.SetButtonText(app.LoadStr(kStrConnect));
  page.ResetUnit();
  page.EnableAll();
}

void DefaultKeyWarning(CToolApp& app, ILinkUi& ui) {
  const std::wstring text = app.LoadStr(kStrDefaultKeyUsed);
  app.Log(text);
  ui.SetStatus(text);
}

}  // namespace

void SetranoOpenLink(CToolApp& app, ISetranoPage& page) {
  CUnitLink link(app);
  const int kind = app.m_typConnect;
  try {
    if (kind == kTypCom) {
      // A port that is being reopened counts as running, so the button stops it instead of opening
      // it a second time.
      if (app.m_port.IsOpen() || app.m_port.IsReOpening()) {
        link.StopSerial();
        CommonStop(app, page);
        return;
      }
    } else if (app.m_receiver.IsRunning()) {
      if (kind != kTypIp) page.StopMainTimer();
      link.StopNet();
      CommonStop(app, page);
      return;
    }
    if (kind == kTypCloudButtons) {
      app.m_cloudAnswered = false;
      app.m_unitAnswered = false;
      page.SetStatus(app.LoadStr(kStrSearchCloud));
    } else if (kind == kTypCloudKey) {
      app.m_unitAnswered = false;
      app.m_receiver.ResetBeaconTime();
      page.SetStatus(L"");
    }
    std::optional<LinkTarget> target = page.Exchange();
    // Nothing is disabled or started yet, so a refused field leaves the page ready for another
    // try. The key check below relies on the same order.
    if (!target) return;
    target->kind = kind;
    target->commandLine = app.m_line.hasAddress;
    if (target->commandLine) target->keyText = app.m_line.key;
    if (kind == kTypCloudKey && !target->commandLine) {
      if (const std::uint32_t warning = CheckCloudKey(target->keyText)) {
        page.Warn(app.LoadStr(warning));
        return;
      }
    }
    page.DisableAll();
    if (kind == kTypCloudButtons) page.SetStatus(app.LoadStr(kStrPressButtons));
    page.StartProgress();
    if (kind == kTypCom) {
      link.OpenSerial(target->portName);
    } else {
      const LinkKeyChoice choice = ChooseLinkKey(*target, app.m_guestKey);
      if (kind == kTypIp || target->commandLine) app.m_defaultKey = choice.defaultKey;
      if (choice.defaultKey) DefaultKeyWarning(app, page);
      link.StartNet(*target, choice.key);
    }
    page.SetButtonText(app.LoadStr(kStrDisconnect));
    page.PrepareUnit();
    if (kind == kTypCom || kind == kTypIp) {
      link.RequestUnitParams(true);
      return;
    }
    // Reset before the request is sent; a signal left from an earlier answer would end the wait at
    // once.
    app.m_answer.Reset();
    const CLinkKey requestKey = RequestKey(*target);
    link.SendToUnit(link.IdentRequest(kind == kTypCloudKey ? &requestKey : nullptr));
    if (page.WaitAnswer(kCloudAnswerWait)) {
      if (kind == kTypCloudButtons) page.SetStatus(app.LoadStr(kStrAuthorised));
      page.StartMainTimer(std::chrono::milliseconds(20000));
      // The identification has just been answered, so it is not sent again.
      link.RequestUnitParams(false);
    } else {
      // The link is not stopped here. The button already offers to disconnect, and the next press
      // does so.
      page.SetStatus(app.LoadStr(NotAnsweredText(app, kind)));
    }
  } catch (const ErrorXML& e) {
    page.EnableAll();
    app.LogError(e.Text(), e.Code(), true);
  }
}

bool FlasmoOpenLink(CToolApp& app, ILinkUi& ui, const LinkTarget& target) {
  CUnitLink link(app);
  const int kind = target.kind;
  // The throw is caught at the end of this same function, so a missing answer is logged and shown
  // like a transport error.
  auto fail = [&](std::uint32_t id) {
    const std::wstring text = app.LoadStr(id);
    ui.SetStatus(text);
    throw ErrorXML(text, 0);
  };
  try {
    app.m_typConnect = kind;
    if (kind == kTypCom) {
      ui.SetStatus(app.LoadStr(kStrConnecting));
      link.OpenSerial(target.portName);
      app.m_answer.Reset();
      link.SendToUnit(link.IdentRequest(nullptr));
    } else if (kind == kTypIp) {
      const LinkKeyChoice choice = ChooseLinkKey(target, app.m_guestKey);
      if (choice.defaultKey) DefaultKeyWarning(app, ui);
      link.StartNet(target, choice.key);
      ui.SetStatus(app.LoadStr(kStrConnecting));
      app.m_answer.Reset();
      link.SendToUnit(link.IdentRequest(nullptr));
    } else if (kind == kTypCloudButtons) {
      app.m_cloudAnswered = false;
      app.m_unitAnswered = false;
      ui.SetStatus(app.LoadStr(app.TextId(kStrSearchCloud)));
      // The result is dropped: the call makes a host that cannot be resolved fail while the status
      // still says that the cloud is being searched, before the user is told to press buttons.
      // StartNet resolves it again.
      ResolveCloudAddress(app.m_cloudHost, kCloudPortButtons);
      ui.SetStatus(app.LoadStr(app.TextId(kStrPressButtons)));
      link.StartNet(target, ChooseLinkKey(target, app.m_guestKey).key);
      app.m_answer.Reset();
      link.SendToUnit(link.IdentRequest(nullptr));
    } else {
      app.m_unitAnswered = false;
      app.m_receiver.ResetBeaconTime();
      ui.SetStatus(L"");
      if (!target.commandLine) {
        if (const std::uint32_t warning = CheckCloudKey(target.keyText)) {
          ui.Warn(app.LoadStr(app.TextId(warning)));
          // The warning has already been shown and nothing was started, so this is no logged
          // error.
          return false;
        }
      }
      link.StartNet(target, ChooseLinkKey(target, app.m_guestKey).key);
      const CLinkKey requestKey = RequestKey(target);
      ui.SetStatus(app.LoadStr(kStrConnecting));
      app.m_answer.Reset();
      link.SendToUnit(link.IdentRequest(&requestKey));
    }
    const bool answered = ui.WaitAnswer(IsNetKind(kind) && kind != kTypIp ? kCloudAnswerWait : kFlasmoAnswerWait);
    if (answered) {
      ui.SetStatus(kind == kTypCloudButtons ? app.LoadStr(app.TextId(kStrAuthorised)) : std::wstring());
      return true;
    }
    // fail throws, so kinds 0 and 1 do not reach the cloud texts below.
    if (kind == kTypCom || kind == kTypIp) fail(kStrNoDeviceLink);
    fail(app.TextId(NotAnsweredText(app, kind)));
  } catch (const ErrorXML& e) {
    app.LogError(e.Text(), e.Code(), true);
  }
  return false;
}

void StopUnitLink(CToolApp& app) {
  CUnitLink link(app);
  try {
    if (app.m_typConnect == kTypCom)
      link.StopSerial();
    else
      link.StopNet();
  } catch (const ErrorXML& e) {
    app.LogError(e.Text(), e.Code(), true);
  }
}
