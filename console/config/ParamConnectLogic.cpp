/*
 * Moves one connection entry through the dialog: LoadParamConnect makes a working copy,
 * DoDataExchange carries it to and from the controls, ValidateParamConnect checks it, and
 * WriteParamConnect puts it back. The change handlers keep the enabled state in step with the
 * controls while the user works. Until a save, the controls hold the current input and the working
 * copy is mostly older, so the handlers read the controls. The remote choice is the exception and
 * has its own member, because the server type can force the box. OnOK runs the steps in the order
 * ask, exchange, validate, write, and an early return at any of them leaves the entry and the list
 * untouched.
 */
#include "console/config/ParamConnectLogic.h"

#include "common/link/errors/ErrorXML.h"
#include "common/link/http/ServiceHttp.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"

namespace vexo {
namespace {

constexpr std::uint32_t kStrNoTeam = 34095;
constexpr std::uint32_t kStrNoAddr = 34096;
constexpr std::uint32_t kStrNoAlter1 = 34097;
constexpr std::uint32_t kStrNoAlter2 = 34098;
constexpr std::uint32_t kStrNameTaken = 34184;
constexpr std::uint32_t kStrNoUrl = 34268;
constexpr std::uint32_t kStrBadUrl = 34271;

// Upper limit for the ports that the chosen server type uses; the others are only held to the
// 16-bit range.
constexpr std::int32_t kMaxPort = 65534;
constexpr std::int32_t kMinServerPort = 5000;
// The range starts at 1, because a stored 0 means that reconnecting is off.
constexpr std::int32_t kMaxReconnect = 60;

}  // namespace

ParamConnectValues LoadParamConnect(const CPult& entry, const CListDisp& list) {
  ParamConnectValues v;
  v.name = entry.Name;
  // Stands in when the entry has no settings or settings of another class. The entry itself is not
  // given any here; that waits for WriteParamConnect.
  const CParPultC defaults(nullptr);
  const auto* stored = dynamic_cast<const CParPultC*>(entry.Param.get());
  const CParPultC& p = stored ? *stored : defaults;
  // Domain wins if both flags are set.
  v.type = p.UseDomain ? kTypeDomain : p.UseCloud ? kTypeCloud : kTypeDisp;
  v.team = p.Team;
  v.addr = p.AddrServ[0];
  v.alter1 = p.AddrServ[1];
  v.alter2 = p.AddrServ[2];
  // TotalAddr counts the addresses in use: 2 ticks the first extra box, 3 ticks both, and any
  // other value ticks neither.
  v.extra1 = p.TotalAddr == 2 || p.TotalAddr == 3;
  v.extra2 = p.TotalAddr == 3;
  v.portServ = p.PortServ;
  v.portLUZovrin = p.PortLUZovrin;
  v.portData = p.PortData;
  v.remote = p.Remote;
  v.user = p.User;
  v.profil = p.Profil;
  // Only the mask goes into the working copy, so the stored key never reaches the controls.
  v.systemKey = p.SystemKey.empty() ? std::wstring() : ParamConnect::kMask;
  v.enableService = p.EnableService;
  v.urlService = p.URLService;
  v.directGGSButton = p.DirectGGSButton;
  v.bigPanelLift = p.BigPanelLift;
  v.noShowEventFromDisable = p.NoShowEventFromDisable;
  v.fullWindowsDinamics = p.FullWindowsDinamics;
  v.newDinamics = p.NewDinamics;
  v.shortDial = list.ShortDial;
  v.useVAD = list.UseVAD;
  v.newOnlyCall = p.NewOnlyCall;
  v.avtoOpenVideo = p.AvtoOpenVideo;
  v.enableProfil = p.EnableProfil;
  v.reconnectOn = list.Reconnect > 0;
  v.reconnect = list.Reconnect;
  return v;
}

// A pure function of its inputs, so the result does not depend on which handler asked. For
// kTypeDisp without remote, served is false and the address, both ports and the extra addresses
// are all off, while the remote box stays on.
EnableState EnableRule(const EnableInputs& in) {
  EnableState s{};
  const bool cloud = in.type == kTypeCloud;
  const bool domain = in.type == kTypeDomain;
  const bool served = !cloud && (domain || in.remote);  // the server is reached by its address
  s.team = cloud || domain;
  s.addr = s.portServ = s.portData = s.extra1 = served;
  // Each extra address needs the one before it: the second box and the first alternate need
  // extra1, the second alternate needs both boxes.
  s.alter1 = s.extra2 = served && in.extra1;
  s.alter2 = served && in.extra1 && in.extra2;
  s.portLUZovrin = domain;
  s.remote = !cloud && !domain;
  s.profil = in.profileSwitch || in.enableProfil;
  return s;
}

// Returns the first error found, so the order of the checks decides which message the user sees.
std::optional<std::wstring> ValidateParamConnect(const ParamConnectValues& v, const CListDisp& list,
                                                 const CPult* entry) {
  const bool cloud = v.type == kTypeCloud;
  if ((cloud || v.type == kTypeDomain) && v.team.empty()) return ConfigString(kStrNoTeam);
  // A cloud connection is found by its team, so the address fields may be empty.
  if (!cloud) {
    if (v.remote && v.addr.empty()) return ConfigString(kStrNoAddr);
    if (v.extra1 && v.alter1.empty()) return ConfigString(kStrNoAlter1);
    if (v.extra2 && v.alter2.empty()) return ConfigString(kStrNoAlter2);
  }
  for (const auto& other : list.Pults) {
    // Compares addresses of objects to skip the edited entry. With a null `entry` every name in
    // the list is compared.
    if (other.get() != entry && other->Name == v.name) return ConfigString(kStrNameTaken);
  }
  if (v.enableService) {
    if (v.urlService.empty()) return ConfigString(kStrNoUrl);
    try {
      // Called only for the exception it throws on a bad address; the parsed result is not kept.
      ParseServiceUrl(v.urlService);
    } catch (const ErrorXML& e) {
      return e.Text().empty() ? ConfigString(kStrBadUrl) : e.Text();
    }
  }
  return std::nullopt;
}

void WriteParamConnect(const ParamConnectValues& v, bool keyEdited, CPult& entry, CListDisp& list) {
  // Missing settings or settings of another class are replaced by a new CParPultC, which is what
  // makes the static_cast below valid.
  if (!dynamic_cast<CParPultC*>(entry.Param.get()))
    entry.Param = std::make_unique<CParPultC>(&entry, &list.Env);
  auto& p = static_cast<CParPultC&>(*entry.Param);
  entry.Name = v.name;
  p.UseCloud = v.type == kTypeCloud;
  p.UseDomain = v.type == kTypeDomain;
  p.Team = v.team;
  // All three are stored, even those TotalAddr does not count, so a switched-off alternate is
  // still there when its box is ticked again.
  p.AddrServ = {v.addr, v.alter1, v.alter2};
  // extra2 is tested first and gives 3 even without extra1; OnExtra1 keeps that pair from arising
  // by clearing the second box.
  p.TotalAddr = v.extra2 ? 3 : v.extra1 ? 2 : 1;
  // The casts lose nothing after a successful DoDataExchange, which has limited each port to at
  // most 65535. A caller that skips it must keep that range itself.
  p.PortServ = static_cast<std::uint16_t>(v.portServ);
  p.PortLUZovrin = static_cast<std::uint16_t>(v.portLUZovrin);
  p.PortData = static_cast<std::uint16_t>(v.portData);
  p.User = v.user;
  p.Profil = v.profil;
  p.Remote = v.type == kTypeCloud || v.type == kTypeDomain || v.remote;
  p.EnableService = v.enableService;
  p.URLService = v.urlService;
  p.DirectGGSButton = v.directGGSButton;
  p.BigPanelLift = v.bigPanelLift;
  p.NoShowEventFromDisable = v.noShowEventFromDisable;
  p.FullWindowsDinamics = v.fullWindowsDinamics;
  p.NewDinamics = v.newDinamics;
  list.ShortDial = v.shortDial;
  list.UseVAD = v.useVAD;
  p.NewOnlyCall = v.newOnlyCall;
  p.AvtoOpenVideo = v.avtoOpenVideo;
  p.EnableProfil = v.enableProfil;
  // Switch and number share one field: on with 15 stores 15, off stores 0, and LoadParamConnect
  // reads 0 back as off.
  list.Reconnect = v.reconnectOn ? v.reconnect : 0;
  // The mask test is needed because OnInitDialog marks the key as edited as soon as one is stored.
  // Without it, eight asterisks would replace the real key. An edited field that was emptied does
  // clear the key.
  if (keyEdited && v.systemKey != ParamConnect::kMask) p.SystemKey = v.systemKey;
}

ParamConnect::ParamConnect(CPult& entry, CListDisp& list, Mode mode, bool profileSwitch)
    : m_entry(entry),
      m_list(list),
      m_mode(mode),
      m_profileSwitch(profileSwitch),
      m_values(LoadParamConnect(entry, list)) {
  // At this point the copy holds either the mask or nothing, so this tells whether a key exists.
  m_keyStored = !m_values.systemKey.empty();
  m_remote = m_values.remote;
}

// A saving pass changes m_values even when a check fails, so the working copy may hold rejected
// input; the entry does not.
std::optional<ExchangeFailure> ParamConnect::DoDataExchange(DialogControls& controls, bool saving) {
  DialogExchange dx(controls, saving);
  ParamConnectValues& v = m_values;
  dx.Text(pc::kName, v.name);
  dx.Index(pc::kType, v.type);
  dx.Text(pc::kTeam, v.team);
  dx.Text(pc::kAddr, v.addr);
  dx.Text(pc::kAlter1, v.alter1);
  dx.Text(pc::kAlter2, v.alter2);
  dx.Check(pc::kExtra1, v.extra1);
  dx.Check(pc::kExtra2, v.extra2);
  dx.Int(pc::kPortServ, v.portServ);
  dx.Int(pc::kPortLUZovrin, v.portLUZovrin);
  dx.Int(pc::kPortData, v.portData);
  dx.Text(pc::kUser, v.user);
  dx.Text(pc::kProfil, v.profil);
  dx.Check(pc::kRemote, v.remote);
  // The limits depend on the type and the remote box, so the checks come after those two have been
  // read. A remote kTypeDisp server needs a port from 5000 to 65534; a local one may have anything
  // from 0 to 65535.
  if (saving) {
    const bool checkServer = v.type != kTypeCloud && v.remote;
    const bool domain = v.type == kTypeDomain;
    if (checkServer) {
      dx.MinMax(pc::kPortServ, v.portServ, kMinServerPort, kMaxPort);
      dx.MinMax(pc::kPortData, v.portData, 0, kMaxPort);
    }
    if (domain) dx.MinMax(pc::kPortLUZovrin, v.portLUZovrin, 0, kMaxPort);
    // A port the rules above leave alone is still stored in 16 bits: it must not wrap.
    if (!checkServer) {
      dx.MinMax(pc::kPortServ, v.portServ, 0, 0xFFFF);
      dx.MinMax(pc::kPortData, v.portData, 0, 0xFFFF);
    }
    if (!domain) dx.MinMax(pc::kPortLUZovrin, v.portLUZovrin, 0, 0xFFFF);
    dx.Text(pc::kSystemKey, v.systemKey);
    dx.MaxChars(pc::kSystemKey, v.systemKey, CParPultC::kMaxSystemKey);
  } else if (m_keyStored) {
    controls.SetText(pc::kSystemKey, kMask);
  }
  dx.Check(pc::kEnableService, v.enableService);
  dx.Text(pc::kUrlService, v.urlService);
  dx.Check(pc::kDirectGGS, v.directGGSButton);
  dx.Check(pc::kBigPanel, v.bigPanelLift);
  dx.Check(pc::kNoShowEvent, v.noShowEventFromDisable);
  dx.Check(pc::kFullWindows, v.fullWindowsDinamics);
  dx.Check(pc::kNewDinamics, v.newDinamics);
  dx.Check(pc::kShortDial, v.shortDial);
  dx.Check(pc::kUseVAD, v.useVAD);
  dx.Check(pc::kNewOnlyCall, v.newOnlyCall);
  dx.Check(pc::kAvtoOpenVideo, v.avtoOpenVideo);
  dx.Check(pc::kEnableProfil, v.enableProfil);
  dx.Check(pc::kReconnectOn, v.reconnectOn);
  dx.Int(pc::kReconnect, v.reconnect);
  // With reconnecting off the number does not matter, as 0 is written then.
  if (v.reconnectOn) dx.MinMax(pc::kReconnect, v.reconnect, 1, kMaxReconnect);
  return dx.Failure();
}

void ParamConnect::OnInitDialog(DialogControls& controls) {
  // Has to come first: the enabling below is worked out from the filled controls.
  DoDataExchange(controls, false);
  // The fill notifies like typing does: the port fields always receive a number, the key field
  // its mask when a key is stored.
  m_modified = true;
  if (m_keyStored) m_keyEdited = true;
  controls.Enable(pc::kUseVAD, m_list.TypVoiceCnv != 1);
  controls.Enable(pc::kReconnect, controls.GetCheck(pc::kReconnectOn));
  ApplyEnableRule(controls);
}

void ParamConnect::ApplyEnableRule(DialogControls& controls) {
  EnableInputs in;
  in.type = controls.GetIndex(pc::kType);
  // Taken from the member, because the box itself is ticked by force for cloud and domain. The
  // other inputs come from the controls, as m_values is not updated while the user works.
  in.remote = m_remote;
  in.extra1 = controls.GetCheck(pc::kExtra1);
  in.extra2 = controls.GetCheck(pc::kExtra2);
  in.profileSwitch = m_profileSwitch;
  in.enableProfil = controls.GetCheck(pc::kEnableProfil);
  const EnableState s = EnableRule(in);
  controls.Enable(pc::kTeam, s.team);
  controls.Enable(pc::kAddr, s.addr);
  controls.Enable(pc::kPortServ, s.portServ);
  controls.Enable(pc::kPortData, s.portData);
  controls.Enable(pc::kExtra1, s.extra1);
  controls.Enable(pc::kAlter1, s.alter1);
  controls.Enable(pc::kExtra2, s.extra2);
  controls.Enable(pc::kAlter2, s.alter2);
  controls.Enable(pc::kPortLUZovrin, s.portLUZovrin);
  controls.Enable(pc::kRemote, s.remote);
  controls.Enable(pc::kProfil, s.profil);
}

// Marks the change only. Controls that affect the enabling have handlers of their own.
void ParamConnect::OnFieldChanged(int control) {
  m_modified = true;
  if (control == pc::kSystemKey) m_keyEdited = true;
}

void ParamConnect::OnTypeChanged(DialogControls& controls) {
  // Cloud and domain servers are always remote; the operator's own choice comes back with VEXODisp.
  controls.SetCheck(pc::kRemote, controls.GetIndex(pc::kType) == kTypeDisp ? m_remote : true);
  ApplyEnableRule(controls);
  m_modified = true;
}

void ParamConnect::OnRemote(DialogControls& controls) {
  m_modified = true;
  // Must be stored before the rule is applied, since the rule reads m_remote and not the box.
  m_remote = controls.GetCheck(pc::kRemote);
  ApplyEnableRule(controls);
}

void ParamConnect::OnExtra1(DialogControls& controls) {
  m_modified = true;
  if (controls.GetCheck(pc::kExtra1)) {
    controls.Enable(pc::kExtra2, true);
    controls.Enable(pc::kAlter1, true);
  } else {
    // The second box is cleared too, otherwise the save would demand a second alternate address
    // and count three addresses. The typed texts stay.
    controls.SetCheck(pc::kExtra2, false);
    controls.Enable(pc::kExtra2, false);
    controls.Enable(pc::kAlter1, false);
    controls.Enable(pc::kAlter2, false);
  }
}

void ParamConnect::OnExtra2(DialogControls& controls) {
  m_modified = true;
  controls.Enable(pc::kAlter2, controls.GetCheck(pc::kExtra2));
}

void ParamConnect::OnEnableProfil(DialogControls& controls) {
  m_modified = true;
  ApplyEnableRule(controls);
}

// Ticking the box starts at 1, the smallest value the exchange accepts, and drops any number typed
// before.
void ParamConnect::OnReconnect(DialogControls& controls) {
  m_modified = true;
  const bool on = controls.GetCheck(pc::kReconnectOn);
  m_values.reconnect = on ? 1 : 0;
  controls.SetText(pc::kReconnect, on ? L"1" : L"0");
  controls.Enable(pc::kReconnect, on);
}

// Yes is the only answer that goes on to the checks; No closes without saving and Cancel returns
// to the dialog. A failed check keeps the dialog open, so the user can correct the input and try
// again.
ParamConnect::Close ParamConnect::OnOK(DialogControls& controls, DialogBoxes& boxes) {
  // A new entry is asked about even when nothing was changed.
  if (m_mode == Mode::Change && !m_modified) return Close::Cancel;
  switch (boxes.AskYesNoCancel(ConfigString(kStrSave))) {
    case BoxAnswer::No:
      return Close::Cancel;
    case BoxAnswer::Cancel:
      return Close::StayOpen;
    case BoxAnswer::Yes:
      break;
  }
  if (const auto failure = DoDataExchange(controls, true)) {
    boxes.Message(failure->text, BoxIcon::Exclamation);
    controls.Focus(failure->control);
    return Close::StayOpen;
  }
  // Runs on the values just read, so it must follow the exchange. Its result carries no control
  // number, hence no focus change.
  if (const auto error = ValidateParamConnect(m_values, m_list, &m_entry)) {
    boxes.Message(*error, BoxIcon::None);
    return Close::StayOpen;
  }
  WriteParamConnect(m_values, m_keyEdited, m_entry, m_list);
  return Close::Ok;
}

}  // namespace vexo
