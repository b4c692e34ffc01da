/*
 * Decodes recorded voice on a worker thread and either plays it (PlayWav) or writes it to a file
 * (SaveWav). PutFrame queues packets, and each class's OutWav takes them in order until an end
 * packet comes or the running or open flag falls. Start joins an earlier thread through Stop
 * before it resets the codec and the queue. A lock guards the device or file, which both the
 * worker and the owner can release.
 */
#include "console/lifttools/voice/RecordedVoice.h"

#include <algorithm>
#include <cstring>

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/voice/MultiGGS.h"

namespace vexo {

CPackQueue::Packet RecordedPacket::Voice(std::span<const std::uint8_t> payload) {
  CPackQueue::Packet p;
  p.m_len = kVoice;
  std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), CDispMsg::kVoiceBytes),
              p.m_data.begin());
  return p;
}

CPackQueue::Packet RecordedPacket::End() {
  CPackQueue::Packet p;
  p.m_len = kEnd;
  p.m_data[kEndByte] = kEndMark;
  return p;
}

bool RecordedPacket::IsEnd(const CPackQueue::Packet& packet) {
  return packet.m_len == kEnd && packet.m_data[kEndByte] == kEndMark;
}

std::array<std::int16_t, kVoiceBlockSamples> DecodePayload(G723Codec& codec,
                                                           std::span<const std::uint8_t> payload) {
  CAudioQueue::Block block;
  // Cuts the payload to its 96 coded bytes, so the direction byte never reaches the decoder.
  // Frames missing from a shorter payload come out as zeros.
  DecodeGroup(codec, payload.first(std::min(payload.size(), kVoiceGroupBytes)), block);
  std::array<std::int16_t, kVoiceBlockSamples> pcm{};
  std::memcpy(pcm.data(), block.m_sound.data(), sizeof pcm);
  return pcm;
}

namespace {

bool Queue(CPackQueue& queue, std::span<const std::uint8_t> data) {
  // Any length other than 97, an empty span included, is queued as the end of the recording.
  queue.Put(data.size() == CDispMsg::kVoiceBytes ? RecordedPacket::Voice(data) : RecordedPacket::End());
  return true;
}

CPackQueue::Packet Take(CPackQueue& queue) {
  CPackQueue::Packet p;
  // Returns only with a packet, so a waiting worker notices a stop only once something is queued;
  // both Stop methods put a wake packet for this.
  while (!queue.Get(p)) {
  }
  return p;
}

}  // namespace

// ---- PlayWav

PlayWav::PlayWav(IAudioBackend& audio, std::function<int()> output)
    : m_audio(audio), m_output(std::move(output)) {}

PlayWav::~PlayWav() { Stop(); }

void PlayWav::Start() {
  Stop();
  m_codec.Init_G723_1();
  m_queue.Clear();
  m_blocks = 0;
  StreamError error;
  auto device = m_audio.OpenPlayback(m_output ? m_output() : -1, &error);
  if (!device) {
    if (error.kind == StreamError::Kind::kNoDevice) throw ErrorXML(StrFromRes(34099), 0);
    throw ErrorXML(L"PlayWav::Start waveOutOpen " + error.text, static_cast<std::uint32_t>(error.code));
  }
  {
    std::lock_guard lock(m_deviceLock);
    m_device = std::move(device);
  }
  // Set before the thread starts, or OutWav would end at its first packet. m_ended is likewise
  // reset first, so that the signal of a short run is not lost.
  m_running = true;
  m_ended.Reset();
  try {
    m_thread = std::thread([this] { OutWav(); });
  } catch (const std::system_error& e) {
    m_running = false;
    m_ended.Set();
    Release();
    throw ErrorXML(L"PlayWav::Start CreateThread", static_cast<std::uint32_t>(e.code().value()));
  }
}

bool PlayWav::PutFrame(std::span<const std::uint8_t> data) { return Queue(m_queue, data); }

void PlayWav::Stop() {
  if (m_running.exchange(false)) {
    m_queue.Clear();
    // Put after the clearing, which would otherwise remove it and leave the thread waiting.
    m_queue.Put(RecordedPacket::Wake());
  }
  // A stream that ended by itself left its thread finished but not joined.
  if (m_thread.joinable()) m_thread.join();
  Release();
  m_queue.Clear();
}

void PlayWav::Release() {
  std::lock_guard lock(m_deviceLock);
  m_device.reset();
}

void PlayWav::OutWav() {
  for (auto p = Take(m_queue); m_running && !RecordedPacket::IsEnd(p); p = Take(m_queue)) {
    const auto pcm = DecodePayload(m_codec, std::span(p.m_data).first(CDispMsg::kVoiceBytes));
    // The device's write waits for room, so no block is ever dropped.
    std::lock_guard lock(m_deviceLock);
    // Tested again under the lock, as Stop may have come during the decoding. A failed write also
    // ends the stream.
    if (!m_running || !m_device || !m_device->Write(pcm)) break;
    ++m_blocks;
  }
  // Ending by itself frees the device at once; Stop then only joins.
  if (m_running.exchange(false)) Release();
  m_ended.Set();
}

// ---- SaveWav

SaveWav::SaveWav(Log log) : m_log(std::move(log)) {}

SaveWav::~SaveWav() { Stop(); }

void SaveWav::Start(const std::filesystem::path& path) {
  Stop();
  m_packets = 0;
  m_codec.Init_G723_1();
  m_queue.Clear();
  {
    std::lock_guard lock(m_fileLock);
    // A failed open throws before m_open is set and before a thread exists, so nothing needs
    // undoing.
    if (const int rc = m_file.Open(path)) throw ErrorXML(L"SaveWav::Start: rc=" + std::to_wstring(rc), 0);
  }
  m_open = true;
  m_ended.Reset();
  try {
    m_thread = std::thread([this] { OutWav(); });
  } catch (const std::system_error& e) {
    CloseFile();
    m_ended.Set();
    throw ErrorXML(L"SaveWav::Start CreateThread", static_cast<std::uint32_t>(e.code().value()));
  }
}

bool SaveWav::PutFrame(std::span<const std::uint8_t> data) { return Queue(m_queue, data); }

void SaveWav::CloseFile() {
  std::lock_guard lock(m_fileLock);
  // Stop and the worker may both get here; the exchange lets one of them close the file. The lock
  // makes it wait for an append in progress.
  if (!m_open.exchange(false)) return;
  if (const int rc = m_file.Close(); rc && m_log) m_log(L"SaveWav::Stop: rc=" + std::to_wstring(rc));
}

void SaveWav::Stop() {
  // Closing first means packets still queued are not saved; a recording is complete only if the
  // worker reaches the end packet before Stop. The wake packet is put even without a thread, and
  // the final Clear removes it.
  CloseFile();
  m_queue.Put(RecordedPacket::Wake());
  if (m_thread.joinable()) m_thread.join();
  m_queue.Clear();
}

void SaveWav::OutWav() {
  for (auto p = Take(m_queue); m_open && !RecordedPacket::IsEnd(p); p = Take(m_queue)) {
    const auto pcm = DecodePayload(m_codec, std::span(p.m_data).first(CDispMsg::kVoiceBytes));
    std::lock_guard lock(m_fileLock);
    // The file may have been closed while this packet was decoded; it is then neither counted nor
    // appended.
    if (!m_open) break;
    ++m_packets;
    m_file.Append(pcm);
  }
  CloseFile();
  m_ended.Set();
}

}  // namespace vexo
