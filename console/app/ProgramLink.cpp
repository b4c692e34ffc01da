/*
 * Connects the server link's calls to the console's objects: rights go to the root, messages to
 * the connection dialog, voice frames to the voice, player and recorder, and unit packets to the
 * tool dialogs. The voice, player, recorder and connection dialog are reached through atomic
 * pointers that may be null; a call then does nothing or returns false. The local tool port is
 * started and stopped here as well.
 */
#include "console/app/ProgramLink.h"

#include "console/lifttools/voice/ConsoleVoice.h"
#include "console/lifttools/voice/RecordedVoice.h"

#include "console/model/ListDisp.h"
#include "console/model/Root.h"
#include "console/shell/AppServices.h"
#include "platform/net/Socket.h"
#include "platform/text/Format.h"

// m_parts has to stay the first member, because the initializer of m_toolConsole reads the root
// from it. The queue and the root are dereferenced here, so neither may be null.
ProgramLink::ProgramLink(const Parts& parts)
    : m_parts(parts),
      m_events(*parts.queue),
      m_toolServer(*parts.root),
      m_utilPort(m_tools, vexo::ToolPortHost{&m_toolServer, parts.log, parts.gui}) {
  // Set before StartUtilPort can bind, this limits the port to programs on the same computer.
  m_utilPort.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
}

// Members go in reverse order, which would take the port before the tools' links; the explicit
// stop clears the links first.
ProgramLink::~ProgramLink() { StopUtilPort(); }

void ProgramLink::StartUtilPort() {
  if (m_utilPort.Running()) return;
  try {
    m_utilPort.Start();
    m_parts.log->Log(vexo::Format(L"UtilPort=%u", static_cast<unsigned>(m_utilPort.BoundPort())));
  } catch (const ErrorXML& e) {
    m_parts.log->Log(e.Text());
  }
}

void ProgramLink::StopUtilPort() {
  // The tools' goodbyes go out through the port's socket: they are sent before it closes.
  m_tools.Clear();
  m_utilPort.Stop();
}

void ProgramLink::SetRights(const std::array<std::uint32_t, CDispMsg::kMaxRights>& rights) {
  m_parts.root->m_serverState.SetRights(rights);
}

namespace {
constexpr std::uint32_t kMsgVoiceEnded = 0x800B;  // the cabin ended its voice
}  // namespace

bool ProgramLink::SerialFrame(std::uint32_t lift, std::span<const std::uint8_t> bytes) {
  // Loaded once, so the null test and the call use the same pointer even if SetVoice changes it in
  // between.
  vexo::ConsoleVoice* voice = m_voice.load();
  return voice && voice->SerialFrame(lift, bytes);
}

void ProgramLink::CardFrame(std::uint32_t lift, std::span<const std::uint8_t> bytes) {
  if (vexo::ConsoleVoice* voice = m_voice.load()) voice->CardFrame(lift, bytes);
}

bool ProgramLink::PlayRunning() {
  vexo::PlayWav* play = m_playWav.load();
  return play && play->Running();
}

void ProgramLink::PlayFrame(std::span<const std::uint8_t> bytes) {
  if (vexo::PlayWav* play = m_playWav.load()) play->PutFrame(bytes);
}

bool ProgramLink::SaveRunning() {
  vexo::SaveWav* save = m_saveWav.load();
  return save && save->Running();
}

void ProgramLink::SaveFrame(std::span<const std::uint8_t> bytes) {
  if (vexo::SaveWav* save = m_saveWav.load()) save->PutFrame(bytes);
}

void ProgramLink::VoiceEnded() { m_parts.services->PostToDrivLift(kMsgVoiceEnded, 0); }

void ProgramLink::PostToConnectDialog(std::uint32_t message) {
  if (vexo::IMessageSink* dialog = m_parts.connectDialog->load()) dialog->Post(message, 0, 0);
}

bool ProgramLink::SubscripMsg(std::uint32_t unit, std::uint32_t on) {
  try {
    return m_parts.root->SubscripMsg(static_cast<std::int32_t>(unit), on != 0);
  } catch (const ErrorXML&) {
    // The root has logged it; the link only learns that the subscription did not go.
    return false;
  }
}

void ProgramLink::DispatchPacket(std::uint32_t lift, const CPackLU& packet) {
  m_toolDialogs.DispatchPacket(lift, packet);
}

bool ProgramLink::RestoreDefer() const { return m_parts.connections->RestoreDefer; }

bool ProgramLink::LiftPassesFilter(const CLift& lift) const {
  return m_parts.services->LiftPassesFilter(lift);
}
