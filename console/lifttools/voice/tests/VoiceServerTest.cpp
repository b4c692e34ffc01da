// The sound card's voice link against the simulated dispatch server of tests/peers, which
// answers a voice stream as a cabin does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/link/testsupport/ScriptedServer.h"
#include "console/lifttools/voice/MultiGGS.h"
#include "platform/audio/FakeAudioBackend.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::int16_t> ToneBlock(int index) {
  std::vector<std::int16_t> v(CopyWav::kBlockSamples);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = std::int16_t(8000 * std::sin(2 * 3.14159265358979 * 400 * double(i + index * v.size()) / 8000.0));
  return v;
}

double Energy(const std::vector<std::int16_t>& pcm) {
  double e = 0;
  for (auto s : pcm) e += double(s) * s;
  return pcm.empty() ? 0 : e / double(pcm.size());
}

constexpr std::uint32_t kLift = 0x01020304;

CDispMsg::Ident16 LinkIdent() {
  CDispMsg::Ident16 id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = std::uint8_t(0x30 + i);
  return id;
}

// The console's link to the server: the voice of its own link identifier goes to the sound card,
// as the remote link's receiver hands it on.
class VoiceLink : public CSendDisp {
 public:
  VoiceLink(std::uint16_t port, CReceivDisp& receiver, std::atomic<MultiGGS*>& card)
      : CSendDisp(vexo::test::kPeerAddress, port, 0, vexo::test::FastTicks()),
        m_receiver(receiver),
        m_card(card) {
    SetSchedule(vexo::test::TestSchedule());
  }
  ~VoiceLink() override { Stop(); }
  void LogSent(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void LogRecv(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void Log(const std::wstring&) override {}
  void ReportError(const std::wstring&, std::uint32_t) override {}
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) override {
    return m_receiver.Send(data, length, address, port);
  }
  void Lost(std::uint32_t, std::uint32_t) override {}
  void Handling(CPackDisp& frame) override {
    CDispMsg m;
    while (frame.NextMes(m)) {
      CDispMsg::Voice v;
      if (m.Type() != CDispMsg::kTypeVoice || !m.ParseVoice(v) || v.link != LinkIdent()) continue;
      std::lock_guard lock(m_mutex);
      if (v.kind == 1) {
        ++m_ended;
      } else {
        ++m_frames;
        if (MultiGGS* card = m_card.load(); card && v.lift == kLift) card->PutFrame(v.lift, v.data);
      }
      m_changed.notify_all();
    }
  }
  bool WaitFrames(int n) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return m_frames >= n; });
  }
  bool WaitEnded() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return m_ended > 0; });
  }
  int Frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
  }

 private:
  CReceivDisp& m_receiver;
  std::atomic<MultiGGS*>& m_card;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_frames = 0;
  int m_ended = 0;
};

class VoiceServerFixture : public ::testing::Test {
 protected:
  VoiceServerFixture() : link(server.Port(), receiver, cardPtr) {
    receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    receiver.Start();
    receiver.m_sender = &link;
    link.Start();
    audio.SetDevices({L"mic"}, {L"speaker"});
    MultiGGS::Parts p;
    p.audio = &audio;
    p.detectors = &vad;
    p.devices = [] { return vexo::WaveDevices{}; };
    p.send = [this](const CDispMsg& m) { link.Put(m); };
    p.voiceMode = [] { return std::uint8_t(2); };
    p.voiceIdent = [] { return LinkIdent(); };
    p.direction = &direction;
    card = std::make_unique<MultiGGS>(std::move(p));
    cardPtr = card.get();
  }
  ~VoiceServerFixture() override {
    card->Stop();
    link.Stop();
    receiver.Stop();
    receiver.m_sender = nullptr;
  }
  // One block of the microphone every 120 ms, as the sound card records.
  void Speak(int blocks) {
    for (int i = 0; i < blocks; ++i) {
      ASSERT_TRUE(audio.Capture(ToneBlock(m_block++)));
      std::this_thread::sleep_for(120ms);
    }
  }

  vexo::test::ScriptedServer server;
  vexo::test::ServerLink::Receiver receiver;
  std::atomic<MultiGGS*> cardPtr{nullptr};
  VoiceLink link;
  vexo::ManualAudioClock clock;
  vexo::FakeAudioBackend audio{clock};
  vexo::ScriptedVoiceDetectorFactory vad;
  std::atomic<std::uint8_t> direction{0};
  std::unique_ptr<MultiGGS> card;
  int m_block = 0;
};

TEST_F(VoiceServerFixture, TheServerEchoesTalkAndPlaysAToneWhileListening) {
  ASSERT_TRUE(server.Ready());
  card->Start(kLift);
  direction = vexo::kTalking;
  Speak(14);  // 1.7 s of talk: the first second comes back
  // What the server received, as its lines show it: lift, flag 0, 97 bytes, direction, mode and
  // identifier.
  ASSERT_TRUE(server.WaitMessages(56, 14));
  const std::string first = server.Messages(56).front();
  ASSERT_EQ(first.size(), 2u * (4 + 1 + 1 + 97 + 1 + 16));
  EXPECT_EQ(first.substr(0, 12), "040302010061");
  EXPECT_EQ(first.substr(12 + 2 * 96, 2), "5F");  // '_'
  EXPECT_EQ(first.substr(12 + 2 * 97, 2), "02");
  EXPECT_EQ(first.substr(12 + 2 * 98), "303132333435363738393A3B3C3D3E3F");

  direction = vexo::kListening;
  Speak(8);
  ASSERT_TRUE(link.WaitFrames(12));
  // About one frame from the server for every 120 ms the console's came.
  EXPECT_GE(link.Frames(), 14);
  EXPECT_LE(link.Frames(), 24);
  // Listening on until the echo has passed and the server's own tone plays: a 400-Hz tone of three
  // quarters of the talk's amplitude.
  const double talk = Energy(ToneBlock(0));
  const auto isTone = [talk](const std::vector<std::int16_t>& block) {
    const double e = Energy(block);
    return e > talk * 0.3 && e < talk * 0.8;
  };
  for (int i = 0; i < 40; ++i) {
    const auto played = audio.VoicePlayed();
    if (std::any_of(played.begin(), played.end(), isTone)) break;
    Speak(1);
  }
  card->Stop();

  const auto played = audio.VoicePlayed();
  ASSERT_GE(played.size(), 12u);
  // Quiet at first (the talk is on its way back), then the talk, at last the server's own tone.
  EXPECT_LT(Energy(played[1]), 100.0);
  const auto isEcho = [talk](const std::vector<std::int16_t>& block) { return Energy(block) >= talk * 0.8; };
  EXPECT_GE(std::count_if(played.begin(), played.end(), isEcho), 8) << "the talk's first second comes back";
  const auto lastEcho = std::find_if(played.rbegin(), played.rend(), isEcho);
  EXPECT_TRUE(std::any_of(played.rbegin(), lastEcho, isTone)) << "the tone follows the echo";
}

TEST_F(VoiceServerFixture, AStdinCommandEndsTheLink) {
  ASSERT_TRUE(server.Ready());
  card->Start(kLift);
  Speak(2);
  ASSERT_TRUE(server.WaitPrefix("VOICE ", 1));
  ASSERT_TRUE(server.Do("voice-end " + std::to_string(kLift)));
  EXPECT_TRUE(link.WaitEnded());
}

}  // namespace
