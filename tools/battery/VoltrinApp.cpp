/*
 * Takes the battery tool from its command line to an open link and down again. InitInstance must
 * run first: it starts the logs and settles line, target and mode, from which OpenLink builds
 * either the direct V7 link or the relayed structure with its sender. Incoming packets and frames
 * wait in two queues until the window hands a posted message to Dispatch, which passes them to the
 * battery procedure. ExitInstance closes the links before it stops the logs.
 */
#include "tools/battery/VoltrinApp.h"

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/errors/ErrorXML.h"
#include "nvram/MelvikApp.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo::battery {

namespace {

// Added to the -r number so that it can share the subnet field with -n: -r5 is kept as 65541, and
// BaseTitle subtracts the offset to show 5 again.
constexpr std::int32_t kRemoteSubnet = 65536;

// Gives nullopt when no line could be read; a line that is there but empty gives an empty string.
std::optional<std::wstring> InputLine(std::istream& input) {
  std::string text;
  if (!std::getline(input, text)) return std::nullopt;
  // getline removes just the line feed, so input with CRLF ends would leave a carriage return at
  // the end of the key.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return FromUtf8(text);
}

}  // namespace

CVoltrinApp::~CVoltrinApp() { CloseLink(); }

std::wstring CVoltrinApp::GetResString(std::uint32_t id) const { return StrFromRes(id); }

// Either half may be absent: the event log does not exist before InitInstance, and the box
// callback may be empty.
void CVoltrinApp::LogError(const std::wstring& text) {
  if (eventLog) eventLog->Put(text);
  if (m_setup.errorBox) m_setup.errorBox(text);
}

bool CVoltrinApp::InitInstance(const std::vector<std::wstring>& args, std::istream& input,
                               const Setup& setup) {
  m_setup = setup;
  nvram::LoadPelmora(setup.programDir / "Pelmora", setup.version, setup.box);
  // With an error_code the call does not throw, and a folder that already exists is no error.
  std::error_code ec;
  std::filesystem::create_directories(setup.logRoot / "LogBattery", ec);
  std::filesystem::create_directories(setup.logRoot / "BadBattery", ec);
  CVoltrinLineInfo info;
  // Arguments are applied in order, so a repeated letter keeps its last value: "-n1 -n2" leaves 2.
  for (const std::wstring& a : args) info.ParseParam(a);
  line = info.m_line;
  packetLog = std::make_unique<CPortLog>(setup.logRoot / "LogBattery", L'R');
  eventLog = std::make_unique<CBadLog>(setup.logRoot / "BadBattery");
  packetLog->Start();
  eventLog->Start();
  eventLog->Put(LoggedCommandLine(args));
  // The console's start key is the input's first line, the link key of "-k" the next; read before
  // any thread starts.
  if (line.g <= 0 && line.i > 0) toolKey = ReadToolKeyLine(input);
  // If the input has ended, the key becomes empty and the start goes on.
  if (line.kFromInput) line.k = InputLine(input).value_or(L"");

  const auto fail = [&](const std::wstring& text) {
    eventLog->Put(text);
    if (setup.errorBox) setup.errorBox(text);
    return false;
  };
  Target& t = target;
  t.n = line.n;
  t.u = line.u;
  t.s = line.s;
  t.a = line.a;
  startAllowed = line.m;
  // -g outranks -i, and -i outranks the rest: "-g5 -i3" gives the direct mode.
  if (line.g > 0) {
    mode = Mode::kDirect;
    startAllowed = true;
  } else if (line.i > 0) {
    mode = Mode::kConsole;
    // The whole target is replaced, so -n, -u, -s and -a have no effect beside -i. startAllowed
    // keeps the value of -m here, while the other two branches set it to true.
    t = {Mode::kConsole, 0, 0, 7, 1};
    t.anySource = true;
    if (line.p <= 0) return fail(kMissingPort);
  } else {
    mode = line.p > 0 ? Mode::kConsole : Mode::kComm;
    startAllowed = true;
    // -r3 gives subnet 65539 with a fixed unit, slot and address, so the checks below are not
    // needed for it.
    if (line.r > 0) {
      t.n = kRemoteSubnet + line.r;
      t.u = 0;
      t.s = 7;
      t.a = 1;
    } else {
      // Subnet and slot start at -1, so leaving out -n or -s fails here; unit and address start at
      // 0 and fail just when given as negative.
      if (t.n < 0) return fail(GetResString(kStrNoSubnet));
      if (t.u < 0) return fail(GetResString(kStrNoUM));
      if (t.s < 0) return fail(GetResString(kStrNoSlot));
      if (t.a < 0) return fail(GetResString(kStrNoAddress));
    }
  }
  // Set after the branches, since the -i branch overwrites the whole target.
  t.mode = mode;
  t.g = line.g;
  return true;
}

// After a false return there is neither a V7 link nor a relayed sender, so Send() must not be
// called.
bool CVoltrinApp::OpenLink(IMessageSink& window, CVoltrinPult::CommFactory comm) {
  if (mode == Mode::kDirect) {
    // The link keeps a bare pointer to the packet log; packetLog is declared before v7 and is
    // therefore destroyed after it.
    V7Logs logs{packetLog.get(), [this](const std::wstring& text) { eventLog->Put(text); },
                [this](const std::wstring& text) { LogError(text); }};
    v7 = std::make_unique<VoltrinV7Link>(frames, window, logs);
    const IPv4Bytes ip = IPv4FromText(line.e);
    const auto unit = SockAddrV4::FromOctets(ip[0], ip[1], ip[2], ip[3], static_cast<std::uint16_t>(line.h));
    try {
      v7->Open(line.g, line.t, unit, CLinkKey::FromHex(line.k));
    } catch (const ErrorXML& e) {
      LogError(FormatWinError(e.Text(), e.Code()));
      // Without the reset, Send() would go on choosing the link that failed to open.
      v7.reset();
      return false;
    }
    // Open draws the own endpoint, so this byte is not known earlier.
    target.ownDevice = static_cast<std::uint8_t>(v7->Own().m_sub);
    return true;
  }
  CVoltrinPult::Parts parts{
      target,  line.i, line.p,      std::nullopt,    toolKey,
      packets, window, m_setup.box, std::move(comm), [this](const std::wstring& text) { LogError(text); }};
  // The flag tells "-d0" from no -d at all; the number alone would be 0 in both cases.
  if (line.dGiven) parts.slotOverride = line.d;
  pult = std::make_unique<CVoltrinPult>(std::move(parts));
  if (!pult->Build()) return false;
  m_relayed = std::make_unique<RelayedSend>(*pult, target);
  return true;
}

std::wstring CVoltrinApp::BaseTitle() const {
  std::wstring title = line.l;
  const Target& t = target;
  if (mode == Mode::kDirect) {
    title += Format(L" %lld (%d.%d)", static_cast<long long>(v7 ? v7->Own().m_ident : 0), line.g, line.t);
  } else if (line.i > 0) {
    // "-p7000 -i5" adds " (UDPPort:7000 LU:5)".
    title += Format(L" (UDPPort:%d LU:%d)", line.p, line.i);
  } else {
    if (t.LineAddressing() && t.n > kRemoteSubnet)
      title += Format(L" (%d)", t.n - kRemoteSubnet);
    else if (t.LineAddressing())
      title += Format(L" (%d:%d:%d:%d)", t.n, t.u, t.s, t.a);
    else
      title += Format(L" (%d:%d:%d)", t.n, t.u, t.s);
    if (line.p > 0) title += Format(L" UDPPort:%d", line.p);
  }
  return title + L" " + line.c;
}

bool CVoltrinApp::Dispatch(std::uint32_t message, BatteryProcedure& procedure) {
  switch (message) {
    // One message empties the whole queue, so a later message may find nothing left and does no
    // harm.
    case kMsgPacket:
      while (auto pack = packets.Get()) procedure.OnPacket(*pack);
      return true;
    case kMsgFrame:
      try {
        while (auto frame = frames.Get()) procedure.OnFrame(*frame);
      } catch (const ErrorXML& e) {
        LogError(FormatWinError(e.Text(), e.Code()));
        // The program ends after this error, so the frames still waiting are dropped unhandled.
        frames.Clear();
        return false;
      }
      return true;
    case kMsgNetLost:
      procedure.OnNetLost();
      return true;
    case kMsgQuit:
      return false;
    default:
      return true;
  }
}

void CVoltrinApp::CloseLink() {
  if (v7) v7->StopLink();
  if (pult) pult->Close();
}

void CVoltrinApp::ExitInstance() {
  // The links go first because their threads may still write to the logs stopped below.
  CloseLink();
  if (eventLog) eventLog->Put(L"Stop");
  // The last lines are written before the program goes.
  if (eventLog) eventLog->Stop();
  if (packetLog) packetLog->Stop();
}

}  // namespace vexo::battery
