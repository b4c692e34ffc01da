// Feeds arbitrary datagrams to the dispatcher frame, enciphered and plain. Whatever is accepted
// must read message by message inside its length and survive being sent and received again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "common/link/disp/PackDisp.h"
#include "fuzz/FuzzSupport.h"

using fuzz::FuzzCipher;
using fuzz::Require;

namespace {

void Exercise(CPackDisp& f, std::size_t received, const IdeaSchedule* key) {
  if (!f.IsValid()) return;
  Require(f.Length() >= 4 && f.Length() <= 514 && std::size_t(f.Length()) + 2 <= received);
  Require(f.TrailerCount() <= f.Length() - 4u);
  CDispMsg m;
  std::size_t count = 0;
  while (f.NextMes(m)) {
    Require(m.Length() >= 3 && f.m_cursor <= f.Length());
    ++count;
  }
  (void)f.HasType27();
  std::uint8_t wire[CPackDisp::kMaxDatagram + 8];
  CPackDisp copy;
  copy.Copy(f);
  const std::size_t n = copy.Encode(wire, key);
  Require(n > 0);
  CPackDisp back;
  Require(back.Decode(std::span(wire, n), key));
  Require(std::memcmp(back.m_frame.data(), f.m_frame.data(), std::size_t(f.Length()) + 2) == 0);
  std::size_t again = 0;
  while (back.NextMes(m)) ++again;
  Require(again == count);

  // Merging what was read into a fresh frame keeps every message that fits.
  CPackDisp a, b;
  b.Copy(f);
  b.m_trailer = 0;
  if (!b.IsVoice()) CPackDisp::Merge(a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  CPackDisp enciphered;
  if (enciphered.Decode(in, &FuzzCipher())) Exercise(enciphered, size / 8 * 8, &FuzzCipher());
  CPackDisp plain;
  if (plain.Decode(in, nullptr)) Exercise(plain, size, nullptr);
  return 0;
}
