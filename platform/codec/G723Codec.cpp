/*
 * Turns 240-sample pieces of PCM into 24-byte frames and back through libavcodec's G.723.1 encoder
 * and decoder. The constructor opens both contexts, and Init_G723_1 replaces them, which is how a
 * new stream loses the history of the old one. Coding and decoding borrow the same frame and
 * packet as scratch space, so they must not overlap on one object. Each call clears its output
 * first and returns true only after a full-size result has been copied in.
 */
#include "platform/codec/G723Codec.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace vexo {

namespace {

// The static's initializer runs once even when several threads make codecs together. The level is
// FFmpeg's global one, so it holds for the whole process.
void Quiet() {
  // The library logs every refused frame on standard error; the caller sees the result instead.
  static const bool once = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)once;
}

}  // namespace

struct G723Codec::State {
  AVCodecContext* coder = nullptr;
  AVCodecContext* decoder = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;

  ~State() { Close(); }

  // The free functions take the pointer's address and set it to null, so closing twice, or after a
  // partly failed open, does nothing more.
  void Close() {
    avcodec_free_context(&coder);
    avcodec_free_context(&decoder);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }

  void Open() {
    Close();
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_G723_1)) {
      coder = avcodec_alloc_context3(c);
      coder->sample_rate = 8000;
      coder->sample_fmt = AV_SAMPLE_FMT_S16;
      coder->bit_rate = 6300;
      av_channel_layout_default(&coder->ch_layout, 1);
      if (avcodec_open2(coder, c, nullptr) < 0) avcodec_free_context(&coder);
    }
    if (const AVCodec* d = avcodec_find_decoder(AV_CODEC_ID_G723_1)) {
      decoder = avcodec_alloc_context3(d);
      decoder->sample_rate = 8000;
      av_channel_layout_default(&decoder->ch_layout, 1);
      if (avcodec_open2(decoder, d, nullptr) < 0) avcodec_free_context(&decoder);
    }
  }
};

G723Codec::G723Codec() : m_state(std::make_unique<State>()) {
  Quiet();
  m_state->Open();
}

G723Codec::~G723Codec() = default;

void G723Codec::Init_G723_1() { m_state->Open(); }

bool G723Codec::Available() const { return m_state->coder && m_state->decoder; }

bool G723Codec::Coder_G723_1(std::span<const std::int16_t, kFrameSamples> pcm,
                             std::span<std::uint8_t, kFrameBytes> out) {
  std::fill(out.begin(), out.end(), std::uint8_t(0));
  State& s = *m_state;
  if (!s.coder || !s.frame || !s.packet) return false;
  av_frame_unref(s.frame);
  s.frame->nb_samples = int(kFrameSamples);
  s.frame->format = AV_SAMPLE_FMT_S16;
  s.frame->sample_rate = 8000;
  if (av_channel_layout_copy(&s.frame->ch_layout, &s.coder->ch_layout) < 0) return false;
  // The sample count, format and channel layout must be set before this call, since the buffer's
  // size follows from them.
  if (av_frame_get_buffer(s.frame, 0) < 0) return false;
  std::memcpy(s.frame->data[0], pcm.data(), pcm.size_bytes());
  if (avcodec_send_frame(s.coder, s.frame) < 0) return false;
  // The coder has no delay: each piece gives its frame at once.
  if (avcodec_receive_packet(s.coder, s.packet) < 0) return false;
  // At 6300 bit/s a 30 ms piece takes 189 bits, which fill 24 bytes; a packet of another size is
  // dropped and out stays zeroed.
  const bool whole = s.packet->size == int(kFrameBytes);
  if (whole) std::memcpy(out.data(), s.packet->data, kFrameBytes);
  av_packet_unref(s.packet);
  return whole;
}

bool G723Codec::Decoder_G723_1(std::span<std::int16_t, kFrameSamples> pcm,
                               std::span<const std::uint8_t, kFrameBytes> in) {
  std::fill(pcm.begin(), pcm.end(), std::int16_t(0));
  State& s = *m_state;
  if (!s.decoder || !s.frame || !s.packet) return false;
  av_packet_unref(s.packet);
  // Also allocates the padding after the 24 bytes that the decoder's bit reader may run into.
  if (av_new_packet(s.packet, int(kFrameBytes)) < 0) return false;
  std::memcpy(s.packet->data, in.data(), kFrameBytes);
  const int sent = avcodec_send_packet(s.decoder, s.packet);
  av_packet_unref(s.packet);
  if (sent < 0) return false;
  av_frame_unref(s.frame);
  if (avcodec_receive_frame(s.decoder, s.frame) < 0) return false;
  // Planar or not is the same layout for one channel.
  const bool ok = s.frame->nb_samples == int(kFrameSamples) &&
                  (s.frame->format == AV_SAMPLE_FMT_S16 || s.frame->format == AV_SAMPLE_FMT_S16P);
  if (ok) std::memcpy(pcm.data(), s.frame->data[0], pcm.size_bytes());
  av_frame_unref(s.frame);
  return ok;
}

}  // namespace vexo
