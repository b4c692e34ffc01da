/*
 * Sound goes to and from the machine through PortAudio. The constructor lists the default host
 * interface's devices once; later calls turn a list position into a PortAudio device index through
 * OutputDevice or InputDevice. One-shot sounds, tones and voice playback use blocking writes,
 * while the loop and the capture are served by callbacks on PortAudio's thread. m_streams
 * serialises opening, starting, stopping and closing, which PortAudio does not make thread-safe
 * itself; the blocking writes run outside it. Capture and Playback refer back to the backend and
 * must be destroyed before it.
 */
#include "platform/audio/PortAudioBackend.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/text/Text.h"

namespace vexo {

namespace {

// ALSA prints its library errors to standard error unless a handler is set; this one drops them.
// The variadic signature is the one ALSA requires.
void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

// Standard error goes to /dev/null while PortAudio probes the host interfaces.
class QuietStderr {
 public:
  QuietStderr() {
    m_saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The descriptor is replaced for the whole process, so other threads' error output is lost too
    // while this object lives. If the old one could not be saved, standard error stays as it is,
    // since it could not be restored.
    if (m_saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (m_saved < 0) return;
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
  }

 private:
  int m_saved = -1;
};

PaSampleFormat SampleFormat(const WaveSound& sound) { return sound.bits == 8 ? paUInt8 : paInt16; }

// Opens a stream for the sound on the device; null when the device refuses it.
PaStream* OpenOutput(int device, const WaveSound& sound, PaStreamCallback* callback, void* data) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  // PortAudio gives no info for an index out of its range, and a device with too few channels is
  // turned down before any open is tried.
  if (!info || info->maxOutputChannels < sound.channels) return nullptr;
  PaStreamParameters out{};
  out.device = device;
  out.channelCount = sound.channels;
  out.sampleFormat = SampleFormat(sound);
  out.suggestedLatency = info->defaultHighOutputLatency;
  PaStream* stream = nullptr;
  // A null callback makes a blocking stream, which Play feeds with Pa_WriteStream; PlayLoop passes
  // Loop::Fill instead.
  if (Pa_OpenStream(&stream, nullptr, &out, sound.rate, paFramesPerBufferUnspecified, paClipOff, callback,
                    data) != paNoError)
    return nullptr;
  return stream;
}

}  // namespace

// A looped sound and where its callback has got to.
struct PortAudioBackend::Loop {
  WaveSound sound;
  std::size_t at = 0;  // bytes
  PaStream* stream = nullptr;

  // Fills the whole buffer, wrapping as often as needed. With 10 bytes of sound, `at` 8 and 6
  // bytes wanted, it copies 2, wraps to 0, copies 4 and leaves `at` at 4. An empty sound would
  // never finish, which is why PlayLoop turns away one without frames.
  static int Fill(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags, void* data) {
    auto& loop = *static_cast<Loop*>(data);
    auto* out = static_cast<std::uint8_t*>(output);
    std::size_t want = frames * loop.sound.FrameBytes();
    const std::size_t size = loop.sound.samples.size();
    while (want > 0) {
      const std::size_t n = std::min(want, size - loop.at);
      std::memcpy(out, loop.sound.samples.data() + loop.at, n);
      out += n;
      want -= n;
      loop.at = (loop.at + n) % size;
    }
    return paContinue;
  }
};

PortAudioBackend::PortAudioBackend() {
  snd_lib_error_set_handler(&SilentAlsa);
  // Stays in force until the constructor returns, so it covers the device listing as well as
  // Pa_Initialize.
  QuietStderr quiet;
  m_initialised = Pa_Initialize() == paNoError;
  if (!m_initialised) return;
  const PaHostApiIndex api = Pa_GetDefaultHostApi();
  const int count = Pa_GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    // PortAudio lists a device once for each host interface that offers it; keeping one interface
    // avoids such repeats.
    if (!info || info->hostApi != api) continue;
    const std::wstring name = FromUtf8(info->name ? info->name : "");
    // The list position and PortAudio's index differ: if device 0 only plays and devices 1 and 2
    // record, input 0 is device 1 and input 1 is device 2. A device that does both goes into both
    // lists.
    if (info->maxInputChannels > 0) m_inputs.push_back({i, name});
    if (info->maxOutputChannels > 0) m_outputs.push_back({i, name});
  }
  const PaHostApiInfo* host = Pa_GetHostApiInfo(api);
  if (host && host->defaultInputDevice != paNoDevice)
    m_defaultInput = host->defaultInputDevice;
  else if (!m_inputs.empty())
    m_defaultInput = m_inputs.front().index;
  if (host && host->defaultOutputDevice != paNoDevice)
    m_defaultOutput = host->defaultOutputDevice;
  else if (!m_outputs.empty())
    m_defaultOutput = m_outputs.front().index;
}

PortAudioBackend::~PortAudioBackend() {
  // The loop's callback and stream must be gone before PortAudio shuts down. Pa_Terminate may only
  // answer a Pa_Initialize that succeeded.
  StopLoop();
  if (m_initialised) Pa_Terminate();
}

std::vector<std::wstring> PortAudioBackend::InputNames() {
  std::vector<std::wstring> names;
  for (const Device& d : m_inputs) names.push_back(d.name);
  return names;
}

std::vector<std::wstring> PortAudioBackend::OutputNames() {
  std::vector<std::wstring> names;
  for (const Device& d : m_outputs) names.push_back(d.name);
  return names;
}

bool PortAudioBackend::HasOutput() { return m_defaultOutput >= 0; }

// Gives PortAudio's own index, not the list position. A negative result means there is no default
// either, and callers check for it.
int PortAudioBackend::OutputDevice(int output) const {
  const int pick = PickDevice(output, m_outputs.size());
  return pick < 0 ? m_defaultOutput : m_outputs[static_cast<std::size_t>(pick)].index;
}

bool PortAudioBackend::Play(const WaveSound& sound, int output) {
  const int device = OutputDevice(output);
  if (device < 0 || sound.Frames() == 0) return false;
  PaStream* stream = nullptr;
  {
    std::lock_guard lock(m_streams);
    stream = OpenOutput(device, sound, nullptr, nullptr);
    if (!stream) return false;
    if (Pa_StartStream(stream) != paNoError) {
      Pa_CloseStream(stream);
      return false;
    }
  }
  bool ok = true;
  constexpr std::size_t kChunk = 1024;  // frames
  // The sound goes out in pieces, so 2500 frames are written as 1024, 1024 and 452, and a failed
  // write ends the loop early. The stream is still stopped and closed below.
  for (std::size_t frame = 0; frame < sound.Frames() && ok; frame += kChunk) {
    const std::size_t n = std::min(kChunk, sound.Frames() - frame);
    const PaError e = Pa_WriteStream(stream, sound.samples.data() + frame * sound.FrameBytes(), n);
    // An underflow means the device ran dry before this write and left a gap; the samples were
    // still taken, so playing goes on.
    ok = e == paNoError || e == paOutputUnderflowed;
  }
  std::lock_guard lock(m_streams);
  Pa_StopStream(stream);  // waits for what was written to play out
  Pa_CloseStream(stream);
  return ok;
}

bool PortAudioBackend::PlayLoop(const WaveSound& sound, int output) {
  // StopLoop takes m_streams itself, so it comes before the lock below. The old loop ends even
  // when the new sound turns out not to be playable.
  StopLoop();
  const int device = OutputDevice(output);
  if (device < 0 || sound.Frames() == 0) return false;
  auto loop = std::make_unique<Loop>();
  loop->sound = sound;
  std::lock_guard lock(m_streams);
  // The callback keeps this raw pointer. Moving the unique_ptr into m_loop later leaves the Loop
  // at the same address, so it stays valid.
  loop->stream = OpenOutput(device, loop->sound, &Loop::Fill, loop.get());
  if (!loop->stream) return false;
  if (Pa_StartStream(loop->stream) != paNoError) {
    Pa_CloseStream(loop->stream);
    return false;
  }
  m_loop = std::move(loop);
  return true;
}

void PortAudioBackend::StopLoop() {
  std::lock_guard lock(m_streams);
  if (!m_loop) return;
  // Abort drops what is still buffered, so the loop falls quiet without playing out. The Loop is
  // freed only after the close, because the callback reads its samples.
  Pa_AbortStream(m_loop->stream);
  Pa_CloseStream(m_loop->stream);
  m_loop.reset();
}

void PortAudioBackend::Tone(int frequency, std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return;
  // Without a device (or with one that fails) the tone is silent but as long: a ring of tones
  // keeps its rhythm and its length.
  const auto end = std::chrono::steady_clock::now() + duration;
  // The end was fixed before the device is opened, so the time spent opening and playing counts
  // towards the duration and only the rest is slept.
  if (HasOutput() && frequency > 0) PlayTone(frequency, duration);
  std::this_thread::sleep_until(end);
}

void PortAudioBackend::PlayTone(int frequency, std::chrono::milliseconds duration) {
  // Only the rate is set; the channels and bits keep WaveSound's defaults, which must fit the two
  // bytes per frame written below. 100 ms gives 2205 frames, or 4410 bytes.
  WaveSound tone;
  tone.rate = 22050;
  const std::size_t frames = std::size_t(duration.count()) * tone.rate / 1000;
  tone.samples.resize(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const double v = 0.5 * std::sin(2 * M_PI * frequency * double(i) / tone.rate);
    // Half of full scale peaks at about 16384. Going through the unsigned type keeps the bit
    // pattern for the split, low byte first: -2 becomes 0xFFFE and is stored as FE, FF.
    const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767)));
    tone.samples[2 * i] = std::uint8_t(s & 0xFF);
    tone.samples[2 * i + 1] = std::uint8_t(s >> 8);
  }
  Play(tone, -1);
}

namespace {

StreamError Failed(PaError e) {
  // A device that is busy or cannot be opened is the user's to fix; others are the library's.
  if (e == paDeviceUnavailable || e == paInvalidDevice) return {StreamError::Kind::kRefused, int(e), {}};
  return {StreamError::Kind::kFailed, int(e), FromUtf8(Pa_GetErrorText(e))};
}

}  // namespace

class PortAudioBackend::Capture final : public ICaptureStream {
 public:
  Capture(PortAudioBackend& owner, CaptureBlock onBlock) : m_owner(owner), m_onBlock(std::move(onBlock)) {}
  // The lock is held while Abort waits for the callback, so onBlock must not call backend methods
  // that take m_streams, or the two would wait for each other.
  ~Capture() override {
    if (!m_stream) return;  // never opened
    std::lock_guard lock(m_owner.m_streams);
    // Abort returns once the callback has ended.
    Pa_AbortStream(m_stream);
    Pa_CloseStream(m_stream);
  }
  static int Take(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags, void* data) {
    auto& self = *static_cast<Capture*>(data);
    // PortAudio may pass no input buffer, and such a call is skipped. The stream is mono, so
    // frames equal samples; the span points into PortAudio's buffer and is valid only during the
    // call.
    if (input) self.m_onBlock({static_cast<const std::int16_t*>(input), std::size_t(frames)});
    return paContinue;
  }

  PortAudioBackend& m_owner;
  CaptureBlock m_onBlock;
  PaStream* m_stream = nullptr;
};

class PortAudioBackend::Playback final : public IPlaybackStream {
 public:
  explicit Playback(PortAudioBackend& owner) : m_owner(owner) {}
  // No null check is needed, as OpenPlayback creates this object only once its stream is running.
  // Abort discards voice still buffered, and no Write may be in progress on another thread.
  ~Playback() override {
    std::lock_guard lock(m_owner.m_streams);
    Pa_AbortStream(m_stream);
    Pa_CloseStream(m_stream);
  }
  bool Write(std::span<const std::int16_t> samples) override {
    const PaError e = Pa_WriteStream(m_stream, samples.data(), samples.size());
    return e == paNoError || e == paOutputUnderflowed;
  }

  PortAudioBackend& m_owner;
  PaStream* m_stream = nullptr;
};

int PortAudioBackend::InputDevice(int input) const {
  const int pick = PickDevice(input, m_inputs.size());
  return pick < 0 ? m_defaultInput : m_inputs[static_cast<std::size_t>(pick)].index;
}

std::unique_ptr<ICaptureStream> PortAudioBackend::OpenCapture(int input, CaptureBlock onBlock,
                                                              StreamError* error) {
  StreamError local;
  StreamError& err = error ? *error : local;
  err = {};
  const int device = InputDevice(input);
  const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
  if (!info) {
    err = {StreamError::Kind::kNoDevice, 0, {}};
    return nullptr;
  }
  auto capture = std::make_unique<Capture>(*this, std::move(onBlock));
  PaStreamParameters in{};
  in.device = device;
  in.channelCount = 1;
  in.sampleFormat = paInt16;
  in.suggestedLatency = info->defaultHighInputLatency;
  std::lock_guard lock(m_streams);
  PaError e = Pa_OpenStream(&capture->m_stream, &in, nullptr, kVoiceRate, kVoiceBlockSamples, paClipOff,
                            &Capture::Take, capture.get());
  if (e == paNoError) {
    // Blocks can reach onBlock before this call returns, so whatever the callback uses must be
    // ready before OpenCapture is called.
    e = Pa_StartStream(capture->m_stream);
    if (e != paNoError) Pa_CloseStream(capture->m_stream);
  }
  if (e != paNoError) {
    // Cleared so that the destructor does not abort and close a stream that never opened or was
    // closed just above.
    capture->m_stream = nullptr;
    err = Failed(e);
    return nullptr;
  }
  return capture;
}

std::unique_ptr<IPlaybackStream> PortAudioBackend::OpenPlayback(int output, StreamError* error) {
  StreamError local;
  StreamError& err = error ? *error : local;
  err = {};
  const int device = OutputDevice(output);
  const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
  if (!info) {
    err = {StreamError::Kind::kNoDevice, 0, {}};
    return nullptr;
  }
  PaStreamParameters out{};
  out.device = device;
  out.channelCount = 1;
  out.sampleFormat = paInt16;
  out.suggestedLatency = info->defaultHighOutputLatency;
  PaStream* stream = nullptr;
  std::lock_guard lock(m_streams);
  PaError e =
      Pa_OpenStream(&stream, nullptr, &out, kVoiceRate, kVoiceBlockSamples, paClipOff, nullptr, nullptr);
  if (e == paNoError) {
    e = Pa_StartStream(stream);
    if (e != paNoError) Pa_CloseStream(stream);
  }
  if (e != paNoError) {
    err = Failed(e);
    return nullptr;
  }
  auto playback = std::make_unique<Playback>(*this);
  playback->m_stream = stream;
  return playback;
}

}  // namespace vexo
