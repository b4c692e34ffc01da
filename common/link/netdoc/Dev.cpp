/*
 * Keeps the record of one device, fills it from the XML document and from the unit's state
 * replies, and packs messages to it. ApplyMes takes a reply apart into type, model, version and
 * state bits. SendMes and SendData first get the endpoints from Target, which needs a slot with a
 * line controller and a console, and then queue the message on that slot. The run-time report and
 * the document entry are separate blocks, made by their first write.
 */
#include "common/link/netdoc/Dev.h"

#include <algorithm>
#include <array>

#include "common/link/lu/MesLU.h"
#include "common/link/netdoc/Disp.h"
#include "common/link/netdoc/Slot.h"
#include "common/link/netdoc/detail/StructXml.h"
#include "platform/memory/MadeOnWrite.h"

using vexo::XmlNode;

namespace {

constexpr vexo::detail::XmlLevel kDevLevel{L"Dev", false};
constexpr std::uint8_t kDataTag = 16;
// Three groups of four bytes, the most that the two-bit group count in SendData can hold.
constexpr std::size_t kMaxData = 12;

}  // namespace

CDev::CDev(const CDev& other) { CDevCopy(other); }

void CDev::CDevCopy(const CDev& other) {
  Addr = other.Addr;
  Type = other.Type;
  Model = other.Model;
  TermCode = other.TermCode;
  Mode = other.Mode;
  Bit1_5 = other.Bit1_5;
  Bit2_5 = other.Bit2_5;
  Bit2_4 = other.Bit2_4;
  Bit2_3 = other.Bit2_3;
  Bit2_2 = other.Bit2_2;
  LongForm = other.LongForm;
  Version = other.Version;
  OptionBit = other.OptionBit;
}

CDev::~CDev() = default;

void CDev::XMLLoad(const XmlNode& element) {
  DocForWrite().Element = element;
  const XmlNode& e = vexo::detail::ElementOf(element, kDevLevel);
  vexo::detail::ReadInt(e, kDevLevel, L"Addr", Addr);
}

void CDev::XMLSave() {
  const DocEntry& doc = Doc();
  const XmlNode& e = vexo::detail::ElementOf(doc.Element, kDevLevel);
  vexo::detail::WriteInt(e, kDevLevel, L"Addr", Addr);
  if (doc.Param) doc.Param->Save();
}

void CDev::Reset() {
  Type = 0;
  Model = 0;
  TermCode = -1;
  Mode = 0;
  Bit1_5 = Bit2_5 = Bit2_4 = Bit2_3 = Bit2_2 = 0;
  // With LongForm cleared, ApplyMes accepts short replies of other lengths again.
  LongForm = 0;
  Version = 0;
  m_report.reset();  // reads as a device that has reported nothing
}

void CDev::LoadSettings() {
  if (const auto& param = Doc().Param) param->Load();
}

const CDev::Report& CDev::Reported() const { return vexo::MadeOrNone(m_report); }
CDev::Report& CDev::ReportedForWrite() { return vexo::Made(m_report); }
const CDev::DocEntry& CDev::Doc() const { return vexo::MadeOrNone(m_doc); }
CDev::DocEntry& CDev::DocForWrite() { return vexo::Made(m_doc); }

bool CDev::ApplyMes(const CMesLU& mes) {
  if (mes.Subkind() != 0) return false;
  const std::size_t n = mes.Length();
  const auto d = [&](std::size_t i) { return std::uint32_t{mes.DataAt(i)}; };
  std::int32_t model = Model;
  if (n >= 30 && d(4) == 0) {
    LongForm = 1;
    // Byte 5 adds to the model from bit 6 upwards: bytes 5 and 2 give 5 | 128 = 133.
    model = static_cast<std::int32_t>(d(3) | (d(5) * 64));
    // Bytes 7 and 8 are two decimal digits for the low byte, byte 9 is the high byte: 1, 2 and 3
    // give 12 | 768 = 780.
    Version = static_cast<std::uint16_t>((10 * d(7) + d(8)) | (d(9) * 256));
    OptionBit = n < 27 ? 0 : static_cast<std::uint8_t>(d(18) & 1);
  } else if (n == 14) {
    LongForm = 0;
    model = static_cast<std::int32_t>(d(3));
    // This reply carries no version, so the one known from a long reply is kept while type and
    // model stay the same and dropped for another unit.
    if (Type != static_cast<std::int32_t>(d(0)) || Model != model) {
      Version = 0;
      OptionBit = 0;
    }
  } else if (LongForm != 0) {
    return false;  // a short reply says less than the long one already seen
  }
  // Compared before the fields below are overwritten; afterwards no change could be seen.
  const bool changed = Type != static_cast<std::int32_t>(d(0)) || Model != model;
  Type = static_cast<std::int32_t>(d(0));
  Model = model;
  // For a data byte 1 of 0x2C, Mode is 11 & 3 = 3 and Bit1_5 is 1.
  Mode = static_cast<std::int32_t>((d(1) >> 2) & 3);
  Bit1_5 = (d(1) >> 5) & 1;
  Bit2_5 = (d(2) >> 5) & 1;
  Bit2_4 = (d(2) >> 4) & 1;
  Bit2_3 = (d(2) >> 3) & 1;
  Bit2_2 = (d(2) >> 2) & 1;
  return changed;
}

bool CDev::Target(std::uint32_t& dstLC, std::uint32_t& dstSlot, std::uint32_t& srcLC,
                  std::uint32_t& srcSlot) const {
  // SendMes and SendData use Slot without a check of their own because this test has passed.
  if (Slot == nullptr || Slot->UM == nullptr || Slot->UM->Pult == nullptr) return false;
  dstLC = static_cast<std::uint32_t>(Slot->UM->Number);
  dstSlot = static_cast<std::uint32_t>(Slot->Number);
  srcLC = static_cast<std::uint32_t>(Slot->UM->Pult->RootUM);
  srcSlot = static_cast<std::uint32_t>(Slot->UM->Pult->RootSlot);
  return true;
}

bool CDev::SendMes(std::uint8_t tag, std::uint32_t kind, std::uint32_t subkind,
                   std::span<const std::uint8_t> data, int extra) {
  std::uint32_t dstLC = 0, dstSlot = 0, srcLC = 0, srcSlot = 0;
  if (!Target(dstLC, dstSlot, srcLC, srcSlot)) return false;
  CMesLU mes;
  if (!mes.Make(dstLC, dstSlot, srcLC, srcSlot, static_cast<std::uint32_t>(Addr), kind, subkind, data, extra))
    return false;
  Slot->AddPack(tag, mes);
  return true;
}

bool CDev::SendData(std::int32_t value, std::uint32_t subkind, std::span<const std::uint8_t> data) {
  std::uint32_t dstLC = 0, dstSlot = 0, srcLC = 0, srcSlot = 0;
  if (!Target(dstLC, dstSlot, srcLC, srcSlot)) return false;
  data = data.first(std::min(data.size(), kMaxData));
  // Rounds up to groups of four: 5 bytes make 2 groups, 12 make 3. Empty data is taken apart
  // first, since size() - 1 would wrap around.
  const std::size_t groups = data.empty() ? 0 : (data.size() - 1) / 4 + 1;
  std::array<std::uint8_t, 7 + kMaxData> body{};
  body[0] = 2;
  body[1] = static_cast<std::uint8_t>((srcLC >> 2) & 63);
  // The source controller number is split, its low two bits going above the slot: 13 and slot 5
  // give 3 in body[1] and 16 + 5 = 21 here.
  body[2] = static_cast<std::uint8_t>((srcLC & 3) * 16 + (srcSlot & 15));
  // Counts in steps of 20, rounded up: 45 gives 44 / 20 + 1 = 3, and 300 gives 15, the largest
  // four-bit value.
  body[3] = static_cast<std::uint8_t>(value == 0 ? 0 : ((value - 1) / 20 + 1) & 15);
  body[4] = static_cast<std::uint8_t>(groups & 3);
  const auto addr = static_cast<std::uint32_t>(Addr);
  // A subkind above 15 sets bit 5 here and leaves its low four bits to the next byte: address 5
  // with subkind 18 gives 0x21 and 18.
  body[5] = static_cast<std::uint8_t>(((addr >> 2) & 63) | (subkind > 15 ? 0x20 : 0));
  body[6] = static_cast<std::uint8_t>((addr & 3) * 16 + (subkind & 15));
  // The last group is padded with zeros rather than read past the caller's bytes.
  std::copy(data.begin(), data.end(), body.begin() + 7);
  CMesLU mes;
  if (!mes.MakeRaw(dstLC, dstSlot, srcLC, srcSlot,
                   std::span<const std::uint8_t>(body.data(), 7 + 4 * groups)))
    return false;
  Slot->AddPack(kDataTag, mes);
  return true;
}
