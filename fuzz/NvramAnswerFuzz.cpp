// Feeds arbitrary bytes to the NVRAM tool as the unit's answers: as one message to the state and
// NVRAM decoders, and as a received record to the read procedure, which must neither read past
// the bytes nor store a word outside the unit's 32.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/link/lu/DevValues.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/NvramRequest.h"
#include "common/link/netdoc/Dev.h"
#include "fuzz/FuzzSupport.h"
#include "nvram/NvramProcedure.h"
#include "platform/messages/MessageSink.h"
#include "platform/time/LinkClock.h"

namespace {

using namespace vexo::nvram;

struct Quiet : INvramView, INvramLog, INvramSend, vexo::IMessageSink {
  void InvalidateBytePage() override {}
  void EnableTable(bool) override {}
  void EnableButtons(bool, bool, bool) override {}
  void Box(const std::wstring&) override {}
  void ShowProgressPage() override {}
  void Progress(int) override {}
  void ShowNoLink() override {}
  void ShowUnsupportedPage() override {}
  void ShowNvramErrorPage() override {}
  void BuildPages() override {}
  void WriteChecked(bool, const std::vector<std::size_t>&) override {}
  void Put(const std::wstring&) override {}
  void Send(std::uint32_t, std::span<const std::uint8_t>) override {}
  void Post(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CMesLU mes;
  if (mes.SetRaw(bytes.first(std::min(size, CMesLU::kMaxLen)))) {
    if (const auto s = NvramRequest::DecodeState(mes)) fuzz::Require(s->dataBytes <= CMesLU::kMaxLen);
    if (const auto a = NvramRequest::DecodeNvram(mes); a && a->word)
      fuzz::Require(a->number < NvramRequest::kWords);
  }
  Quiet quiet;
  NvramModel model(quiet, quiet);
  CDev device;
  CDevValues values;
  NvramProcedure procedure({model, quiet, quiet, quiet, quiet, vexo::SystemLinkClock(), device, values});
  CLockedQueue<CPackLU> queue;
  CPackLU pack;
  pack.FromBytes(bytes);
  queue.Put(pack);
  procedure.OnDeviceState(queue);
  for (std::size_t i = NvramRequest::kWords; i < CDevValues::kEntries; ++i) fuzz::Require(!values.IsValid(i));
  fuzz::Require(queue.Size() == 0);
  return 0;
}
