// Makes the programs' built-in sounds: each one a WAVE file (PCM, 16 bit, mono) named by its
// resource number, and one C++ source that holds the same bytes as the built-in sound table.
// Run at build time; a sound is added by one row in kSounds.
//   vexo_soundgen <folder for the .wav files> <C++ file>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Samples in -1..1, appended one piece at a time.
class Track {
 public:
  // A sine of the frequency (Hz) for the time (ms), with short ramps so that it does not click.
  Track& Tone(double hz, int ms, double level = 0.6) { return Sweep(hz, hz, ms, level); }
  // Two sines together, as a bell or a telephone sounds.
  Track& Chord(double hz1, double hz2, int ms, double level = 0.6) {
    const int n = Count(ms);
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / kRate;
      m_samples.push_back(level * Ramp(i, n) * 0.5 *
                          (std::sin(2 * kPi * hz1 * t) + std::sin(2 * kPi * hz2 * t)));
    }
    return *this;
  }
  // A sine whose frequency moves evenly from one to the other.
  Track& Sweep(double from, double to, int ms, double level = 0.6) {
    const int n = Count(ms);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
      const double hz = from + (to - from) * i / n;
      phase += 2 * kPi * hz / kRate;
      m_samples.push_back(level * Ramp(i, n) * std::sin(phase));
    }
    return *this;
  }
  Track& Pause(int ms) {
    m_samples.insert(m_samples.end(), Count(ms), 0.0);
    return *this;
  }
  const std::vector<double>& Samples() const { return m_samples; }

 private:
  static int Count(int ms) { return kRate * ms / 1000; }
  static double Ramp(int i, int n) {
    constexpr int edge = kRate / 200;  // 5 ms
    return std::min({1.0, double(i) / edge, double(n - 1 - i) / edge});
  }
  std::vector<double> m_samples;
};

struct Sound {
  int id;
  const char* what;
  std::function<void(Track&)> make;
};

const Sound kSounds[] = {
    {131, "alarm clock: four quick double beeps, then quiet (it loops)",
     [](Track& t) {
       for (int i = 0; i < 4; ++i) t.Tone(2400, 70, 0.5).Pause(50).Tone(2400, 70, 0.5).Pause(260);
       t.Pause(500);
     }},
    {132, "ring: two bursts of a trembling bell, then quiet (it also loops)",
     [](Track& t) {
       for (int burst = 0; burst < 2; ++burst) {
         for (int i = 0; i < 20; ++i) t.Chord(1300, 1700, 20).Chord(1100, 1450, 20);
         t.Pause(200);
       }
       t.Pause(800);
     }},
    {133, "stunned: a falling pair of tones",
     [](Track& t) { t.Tone(2000, 300).Pause(40).Tone(1000, 700).Pause(100); }},
    {134, "warning: three short beeps",
     [](Track& t) {
       for (int i = 0; i < 3; ++i) t.Tone(1000, 150).Pause(100);
     }},
    {135, "alarm: a siren, up and down twice",
     [](Track& t) {
       for (int i = 0; i < 2; ++i) t.Sweep(650, 1300, 350, 0.7).Sweep(1300, 650, 350, 0.7);
       t.Pause(100);
     }},
    {136, "the voice link failed: three falling tones",
     [](Track& t) { t.Tone(800, 180).Pause(40).Tone(600, 180).Pause(40).Tone(400, 360).Pause(100); }},
};

void PutU16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(std::uint8_t(v & 0xFF));
  out.push_back(std::uint8_t((v >> 8) & 0xFF));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<std::uint8_t> Wave(const std::vector<double>& samples) {
  const std::uint32_t dataSize = std::uint32_t(samples.size() * 2);
  std::vector<std::uint8_t> out;
  PutTag(out, "RIFF");
  PutU32(out, 4 + 8 + 16 + 8 + dataSize);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, 1);  // mono
  PutU32(out, kRate);
  PutU32(out, kRate * 2);
  PutU16(out, 2);
  PutU16(out, 16);
  PutTag(out, "data");
  PutU32(out, dataSize);
  for (double s : samples) PutU16(out, std::uint16_t(std::int16_t(std::lround(s * 32767))));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vexo_soundgen <folder> <C++ file>\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string cpp =
      "// Made by vexo_soundgen; do not edit.\n#include <cstddef>\n#include <cstdint>\n\n"
      "#include \"platform/resources/ResSound.h\"\n\nnamespace vexo::res {\nnamespace {\n";
  std::string table;
  for (const Sound& s : kSounds) {
    Track track;
    s.make(track);
    const std::vector<std::uint8_t> bytes = Wave(track.Samples());
    const std::string path = folder + "/" + std::to_string(s.id) + ".wav";
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) {
      std::fprintf(stderr, "vexo_soundgen: cannot write %s\n", path.c_str());
      return 1;
    }
    cpp += "// " + std::string(s.what) + "\nconst std::uint8_t kSound" + std::to_string(s.id) + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i % 24 == 0) cpp += "\n";
      cpp += std::to_string(bytes[i]) + ",";
    }
    cpp += "};\n";
    table += "    {" + std::to_string(s.id) + ", kSound" + std::to_string(s.id) + ", sizeof kSound" +
             std::to_string(s.id) + "},\n";
  }
  cpp += "}  // namespace\n\nextern const SoundEntry kBuiltinSounds[] = {\n" + table +
         "};\nextern const std::size_t kBuiltinSoundsCount = sizeof kBuiltinSounds / sizeof "
         "kBuiltinSounds[0];\n\n"
         "}  // namespace vexo::res\n";
  std::ofstream out(argv[2], std::ios::binary);
  out << cpp;
  return out ? 0 : 1;
}
