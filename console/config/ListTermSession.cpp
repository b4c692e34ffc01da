/*
 * Runs the exchange behind the terminal device list. Open configures the link, starts the receiver
 * and the sender, and asks for the list; from then on ticks count the wait while OnFrames passes
 * queued frames through ReadListFrame to Apply. The unit's answer ends the wait and sets the
 * title, and device answers fill the records. A refusal, a timeout or a lost link ends in Fail,
 * which shows the error and asks the window to close. After Close, late ticks, frames and link
 * messages have no effect.
 */
#include "console/config/ListTermSession.h"

#include <algorithm>

#include "common/link/errors/ErrorDisplay.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/log/LogFile.h"
#include "common/link/netdoc/DevTypes.h"
#include "platform/text/Format.h"

namespace {

constexpr std::uint8_t kRequestCommand = 0x80;  // command 0 with flag 1
// Frame bytes of an answer: the unit's type and model, or a device's type; the version.
constexpr std::size_t kTypeByte = 14;
constexpr std::size_t kModelByte = 15;
constexpr std::size_t kVersionByte = 26;
// 26 + 3 = 29 bytes, so that the three version bytes 26 to 28 are present.
constexpr std::int32_t kAnswerLength = kVersionByte + 3;
constexpr std::uint8_t kRefusedBusy = 1;
constexpr std::uint8_t kRefusedIdent = 7;

constexpr int kLeastWidth = 350, kLeastHeight = 150;
constexpr int kSnapWidth = 400, kSnapHeight = 200;

}  // namespace

CPackV7 MakeListRequest(const CEndpointV7& own, const CEndpointV7& remote) {
  CPackV7 frame(own, remote);
  frame.m_kind = 4;
  frame.m_subkind = 3;
  frame.PackHeader();
  const std::uint8_t data[] = {kRequestCommand};
  frame.AppendData(data);
  frame.UnpackHeader();
  return frame;
}

ListFrame ReadListFrame(const CPackV7& frame) {
  ListFrame out;
  const auto& b = frame.m_frame;
  if (frame.m_kind == 3 && frame.m_subkind == 5) {
    if (frame.m_len <= static_cast<std::int32_t>(kHeaderSizeV7)) return out;
    const std::uint8_t reason = b[kHeaderSizeV7];
    // Other reasons leave the frame ignored, so the wait simply goes on.
    if (reason != kRefusedBusy && reason != kRefusedIdent) return out;
    out.what = ListFrame::What::Refused;
    out.refusal = reason == kRefusedBusy ? kStrListTermBusy : kStrListTermBadIdent;
    return out;
  }
  // An answer carries command flag 0; the request itself has flag 1 and would not pass as an
  // answer.
  if (frame.m_kind != 4 || frame.m_subkind != 3 || frame.m_command != 0 || frame.m_commandFlag != 0)
    return out;
  if (frame.m_len < kAnswerLength) return out;
  const std::uint8_t major = b[kVersionByte], minor = b[kVersionByte + 1], build = b[kVersionByte + 2];
  // The source's sub-address tells the unit itself from its devices.
  if (frame.m_source.m_sub == kSubStationV7) {
    out.what = ListFrame::What::UnitAnswer;
    out.title = vexo::Format(StrFromRes(kStrListTermTitle), frame.m_source.m_ident) + L" " +
                DevTypeName(b[kTypeByte], b[kModelByte], -1) +
                vexo::Format(L" %d.%d.%d", major, minor, build);
    return out;
  }
  out.what = ListFrame::What::DeviceAnswer;
  out.sub = frame.m_source.m_sub;
  // A device has its type in byte 15, where the unit has its model.
  out.record.type = b[kModelByte];
  // Version 2.3 build 5 packs to 23 in the low bits plus 5 * 256, which is 1303.
  out.record.version = static_cast<std::uint32_t>(major * 10 + minor) | (std::uint32_t{build} << 8);
  return out;
}

ListTermResize ListTermResizeRule(int lastWidth, int lastHeight, int width, int height) {
  // One short side is enough to snap, and a side that is already large enough is kept: 300 x 500
  // becomes 400 x 500.
  if (width < kLeastWidth || height < kLeastHeight)
    return {true, std::max(width, kSnapWidth), std::max(height, kSnapHeight)};
  return {false, width - lastWidth, height - lastHeight};
}

void SetUpListLink(const ListTermParams& params, CSendV7& sender, CReceivV7& receiver) {
  receiver.SetOwn(params.console);
  receiver.SetDefaultKey(params.linkKey);
  receiver.SetLocal(params.local);
  CEndpointV7 remote;
  remote.m_ident = params.ident;  // widened with its sign, as the lift keeps it
  remote.m_sub = kSubAllDevicesV7;
  sender.SetRemote(remote);
  sender.SetLinkKey(params.linkKey);
  const auto route = vexo::SockAddrV4::FromHostOrder(params.server.HostOrder(), params.toolPort);
  sender.SetDirect(route);
  sender.SetRelay(route);
  sender.SetEncipher(params.useCloud);
}

void PutListRequests(CSendV7& sender, const CPackV7& request, ListTermClock& clock) {
  for (int i = 0; i < kListRequests; ++i) {
    // Three puts have two pauses between them, so the caller is blocked for about 400 ms.
    if (i > 0) clock.Pause(kListRequestPause);
    sender.Put(request);
  }
}

ListTermSession::ListTermSession(const ListTermParams& params, LogFile& log, vexo::IMessageSink& messages,
                                 ListTermView& view, ListTermClock& clock)
    : m_params(params),
      m_log(log),
      m_messages(messages),
      m_view(view),
      m_clock(clock),
      m_receiver(*this, log),
      m_sender(*this, log) {}

// Also runs after Close or a refusal has stopped the link, so stopping must bear being repeated.
// The link threads use this object and must end before its members go.
ListTermSession::~ListTermSession() { StopLink(); }

void ListTermSession::Open() {
  m_title = vexo::Format(StrFromRes(kStrListTermTitle), m_params.ident);
  m_view.SetTitle(m_title);
  SetUpListLink(m_params, m_sender, m_receiver);
  try {
    m_receiver.Start();
    m_sender.Start();
    // Inside the try, so a failed start skips the request and no ticks begin.
    RequestList();
  } catch (const ErrorXML& e) {
    // An empty text: the failing call has reported itself already.
    if (!e.Text().empty()) m_log.PutErr(e.Text(), e.Code(), true);
  }
}

void ListTermSession::RequestList() {
  m_records.Clear();
  // Both endpoints come from the link objects, so SetUpListLink must have run before.
  PutListRequests(m_sender, MakeListRequest(m_receiver.Own(), m_sender.Remote()), m_clock);
  m_seconds = 0;
  // The ticks start after the blocking puts, so the pauses do not count towards the timeout.
  m_clock.StartTicks(kListTick, [this] { OnTick(); });
}

void ListTermSession::OnTick() {
  if (m_closed) return;
  // Ticks 1 to 11 each add a dot; the twelfth gives up.
  if (++m_seconds >= kListTimeoutSeconds) {
    Fail(kStrListTermUnsupported);
    return;
  }
  m_title += L" .";
  m_view.SetTitle(m_title);
}

void ListTermSession::OnFrames() {
  // The queue is emptied even after Close; the frames are then dropped.
  while (auto frame = m_frames.Get())
    if (!m_closed) Apply(*frame);
}

void ListTermSession::OnLinkLost() {
  if (!m_closed) Fail(kStrNoLink);
}

void ListTermSession::Close() {
  // Set first, so that whatever arrives during the stops below is already ignored.
  m_closed = true;
  m_clock.StopTicks();
  StopLink();
}

void ListTermSession::Apply(const CPackV7& frame) {
  const ListFrame f = ReadListFrame(frame);
  switch (f.what) {
    case ListFrame::What::Refused:
      // The link stops before the error box, so no further frames queue up behind it.
      StopLink();
      Fail(f.refusal);
      break;
    case ListFrame::What::UnitAnswer:
      // Only the unit's own answer ends the wait; device answers alone still run into the timeout.
      m_clock.StopTicks();
      m_title = f.title;
      m_view.SetTitle(m_title);
      break;
    case ListFrame::What::DeviceAnswer:
      if (m_records.Update(f.sub, f.record)) m_view.FillList();
      break;
    case ListFrame::What::Ignored:
      break;
  }
}

void ListTermSession::StopLink() {
  m_sender.Stop();
  m_receiver.Stop();
}

void ListTermSession::Fail(std::uint32_t text) {
  // Stopped before the box is shown, so the wait cannot run out while it is open.
  m_clock.StopTicks();
  vexo::ShowError(StrFromRes(text));
  m_view.PostClose();
}
