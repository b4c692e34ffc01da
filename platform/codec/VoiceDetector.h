#pragma once
// Voice activity detection on 30-ms frames of 8000 Hz mono 16-bit PCM (240 samples): whether the
// operator is speaking in a frame. Two implementations: WebRTC's detector (the machine's) and a
// scripted one for tests. One detector belongs to one stream and one thread at a time.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

namespace vexo {

class IVoiceDetector {
 public:
  static constexpr std::size_t kFrameSamples = 240;
  virtual ~IVoiceDetector() = default;
  // 0 (least aggressive, most frames judged speech) to 3 (most aggressive); false when refused.
  virtual bool SetMode(int mode) = 0;
  // Whether the frame holds speech.
  virtual bool IsSpeech(std::span<const std::int16_t, kFrameSamples> frame) = 0;
};

// Makes a fresh detector for a stream's start; nullptr when none can be made.
class IVoiceDetectorFactory {
 public:
  virtual ~IVoiceDetectorFactory() = default;
  virtual std::unique_ptr<IVoiceDetector> Create() = 0;
};

// WebRTC's detector: mode 3 asks for a very low likelihood of speech before it says so. The
// library takes 10-ms pieces; a frame is speech when any of its three pieces is.
class WebRtcVoiceDetector final : public IVoiceDetector {
 public:
  WebRtcVoiceDetector();
  ~WebRtcVoiceDetector() override;
  bool SetMode(int mode) override;
  bool IsSpeech(std::span<const std::int16_t, kFrameSamples> frame) override;
  bool Ready() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

class WebRtcVoiceDetectorFactory final : public IVoiceDetectorFactory {
 public:
  std::unique_ptr<IVoiceDetector> Create() override;
};

// Answers from a script the test sets: each frame takes the next decision; when the script runs
// out, the fallback. Records the last mode set and the number of frames judged. Any thread.
class ScriptedVoiceDetector final : public IVoiceDetector {
 public:
  struct Script {
    std::mutex mutex;
    std::deque<bool> decisions;
    bool fallback = false;
    int mode = -1;
    std::size_t frames = 0;
    std::size_t created = 0;
  };
  explicit ScriptedVoiceDetector(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
  bool SetMode(int mode) override;
  bool IsSpeech(std::span<const std::int16_t, kFrameSamples> frame) override;

 private:
  std::shared_ptr<Script> m_script;
};

class ScriptedVoiceDetectorFactory final : public IVoiceDetectorFactory {
 public:
  ScriptedVoiceDetectorFactory() : m_script(std::make_shared<ScriptedVoiceDetector::Script>()) {}
  std::unique_ptr<IVoiceDetector> Create() override;
  // Appends decisions, one per frame (four per 120-ms block).
  void Push(std::initializer_list<bool> decisions);
  void SetFallback(bool speech);
  int Mode() const;
  std::size_t Frames() const;
  std::size_t Created() const;

 private:
  std::shared_ptr<ScriptedVoiceDetector::Script> m_script;
};

}  // namespace vexo
