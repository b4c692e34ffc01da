// Feeds arbitrary bytes to the lift-unit packet decoder and every message it yields to a device's
// state reply handler, as the slots do with what a line controller sends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/link/netdoc/Dev.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"
#include "fuzz/FuzzSupport.h"

namespace {

void Apply(CDev& dev, const CMesLU& mes) {
  dev.ApplyMes(mes);
  std::uint32_t a = 0, b = 0, c = 0;
  mes.GetAddrVers(a, b, c);
  std::array<std::uint8_t, 34> data34{};
  mes.GetData34(data34);
  std::array<std::uint8_t, 40> data40{};
  fuzz::Require(mes.GetData40(data40) <= data40.size());
  std::uint32_t d = 0;
  CMesLU::GetKeys(mes, a, b, c, d);
  CMesBlock block;
  CMesLU::GetBlock(block, mes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CDev dev;
  CPackLU pack;
  pack.FromBytes(bytes);
  fuzz::Require(pack.Length() <= CPackLU::kMaxLen);
  std::size_t at = pack.ReadPos();
  CMesLU mes;
  for (int blocks = 0; pack.MesAt(at, mes); ++blocks) {
    fuzz::Require(at <= pack.Length() && blocks < 64);
    Apply(dev, mes);
  }
  CPackLU checked;
  if (checked.FromChecked(bytes)) fuzz::Require(checked.Length() < size);
  // The same bytes as one message, on a device that has seen a long-form reply and one that has not.
  if (mes.SetRaw(bytes.first(std::min(size, CMesLU::kMaxLen)))) {
    Apply(dev, mes);
    CDev fresh;
    Apply(fresh, mes);
  }
  return 0;
}
