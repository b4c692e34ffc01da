#pragma once
// G.723.1 at 6.3 kbit/s over FFmpeg's coder: 240 samples (30 ms of 8000 Hz mono 16-bit PCM) to
// one 24-byte frame and back. Each voice stream (the sound-card link, the self-test, the player,
// the recorder) owns its own codec object, so that streams running at once never share the
// coder's or the decoder's state. One object belongs to one thread at a time.
//
// The coder is not bit-exact with other G.723.1 coders: a frame decodes to a sound like the one
// coded, not to the same samples.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vexo {

class G723Codec {
 public:
  static constexpr std::size_t kFrameSamples = 240;
  static constexpr std::size_t kFrameBytes = 24;

  // Ready at once: the state is as after Init_G723_1.
  G723Codec();
  ~G723Codec();
  G723Codec(const G723Codec&) = delete;
  G723Codec& operator=(const G723Codec&) = delete;

  // Both directions back to their first state, for the start of a new stream.
  void Init_G723_1();
  // One 30-ms piece into one frame; false (the frame zeroed) when the library failed.
  bool Coder_G723_1(std::span<const std::int16_t, kFrameSamples> pcm,
                    std::span<std::uint8_t, kFrameBytes> frame);
  // One frame into 240 samples; false (silence written) when the library refused the frame.
  bool Decoder_G723_1(std::span<std::int16_t, kFrameSamples> pcm,
                      std::span<const std::uint8_t, kFrameBytes> frame);

  // Whether FFmpeg has both halves of the codec (false leaves every call failing).
  bool Available() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The two low bits of a frame's first byte: 0 for a 6.3 kbit/s speech frame, the only kind the
// console decodes.
constexpr bool IsSpeechFrame(std::uint8_t firstByte) { return (firstByte & 3) == 0; }

}  // namespace vexo
