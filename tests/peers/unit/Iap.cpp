// The unit's IAP module as its loader answers: each request code with its page and index echoed
// (a fragment acknowledged by the index it expects next, the last by its own), the module's
// parameters and a page's descriptor in 6-bit values, an error as the error bit with its code;
// and the same module as the service tools reach it, in plain bytes with fragments of K blocks.
// A request the module refuses (a page it lacks, a write to a page not erased or active, an
// activation of a page without firmware) is answered with the error the unit gives. Each answer
// ends in a status value of 0, so that no data value reads as the no-answer mark.
#include <algorithm>
#include <cstdlib>

#include "common/link/lu/IapProtocol.h"
#include "common/link/lu/MesLU.h"
#include "tests/peers/unit/IapModule.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

namespace {

using Iap::kEmpty, Iap::kFirmware, Iap::kLoading;
using Iap::kModule, Iap::kDescriptor, Iap::kClear, Iap::kFragment, Iap::kActivate, Iap::kUpdate,
    Iap::kProcessors;

bool Hits(int knob, std::uint8_t code) { return knob == 99 || (knob != 0 && knob == code); }

}  // namespace

std::vector<std::uint8_t> IapImage(std::uint8_t hardware, std::uint8_t software, const std::string& text,
                                   std::size_t bytes) {
  std::vector<std::uint8_t> image(bytes);
  for (std::size_t i = 0; i < bytes; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
  if (bytes >= 16) {
    image[4] = hardware;
    image[5] = software;
    for (std::size_t i = 0; i < 8; ++i)
      image[8 + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
  return image;
}

std::vector<std::uint8_t> IapImageFile(std::uint8_t hardware, std::uint8_t software, const std::string& text,
                                       std::size_t bytes, const ImageDescriptor& d) {
  std::vector<std::uint8_t> image = IapImage(hardware, software, text, bytes + 64);
  std::uint8_t* t = image.data() + bytes;
  std::fill(t, t + 64, 0);
  t[0] = 'I', t[1] = 'F', t[2] = 'D';
  for (int i = 0; i < 4; ++i) t[8 + i] = static_cast<std::uint8_t>(d.create >> (8 * i));
  t[16] = d.local, t[17] = d.numProc, t[18] = d.typProc;
  for (int i = 0; i < 4; ++i) t[19 + i] = d.version[i];
  t[23] = d.hardBoot, t[24] = d.softBoot;
  for (std::size_t i = 0; i < 8 && i < d.text.size(); ++i) t[36 + i] = static_cast<std::uint8_t>(d.text[i]);
  // CRC-32 of the first 60 bytes (reflected 0xEDB88320), low byte first.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < 60; ++i) {
    crc ^= t[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i) t[60 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  return image;
}

IapModule::IapModule() : pages(3) {
  IapPage& first = pages[0];
  first.image = IapImage(hardware, software, "LIFT-1", 4096);
  first.state = kFirmware;
  first.complete = true;
  first.hardware = hardware;
  first.software = software;
  first.text = "LIFT-1";
  pages[2].state = 0x13;
}

std::optional<std::vector<std::uint8_t>> IapModule::Answer(const CMesLU& r) {
  const std::uint8_t b0 = r.DataAt(0), b1 = r.DataAt(1);
  const auto code = static_cast<std::uint8_t>(b0 & 0x1F), page = static_cast<std::uint8_t>(b1 & 0x0F);
  const std::uint32_t index = (r.DataAt(2) & 63u) | (r.DataAt(3) & 63u) << 6 | ((b1 >> 4) & 3u) << 12;
  std::vector<std::uint8_t> bytes;
  if (code == kFragment) {
    // The 32 bytes from their 44 values; the eleventh group's last byte is the request's zero.
    for (std::size_t g = 0; g < 11; ++g) {
      const std::size_t at = 4 + 4 * g;
      const std::uint8_t c0 = r.DataAt(at), c1 = r.DataAt(at + 1), c2 = r.DataAt(at + 2),
                         c3 = r.DataAt(at + 3);
      const std::uint8_t three[3] = {static_cast<std::uint8_t>((c0 & 63) | (c1 & 3) << 6),
                                     static_cast<std::uint8_t>(((c1 >> 2) & 15) | (c2 & 15) << 4),
                                     static_cast<std::uint8_t>(((c2 >> 4) & 3) | (c3 & 63) << 2)};
      for (std::size_t k = 0; k < 3 && 3 * g + k < 32; ++k) bytes.push_back(three[k]);
    }
  }
  const Reply reply = Handle(code, page, index, (b0 & 0x20) != 0, bytes, false);
  if (reply.kind == Reply::kSilent) return std::nullopt;
  std::vector<std::uint8_t> head{code, page, 0, 0};
  if (reply.kind == Reply::kMarked) {
    head.push_back(0x20);
    return head;
  }
  if (reply.kind == Reply::kError) {
    head[0] |= 0x20;
    head.push_back(static_cast<std::uint8_t>(reply.error & 63));
    head.push_back(0);
    return head;
  }
  if (code == kFragment) {
    const std::uint32_t ack = reply.value & 0x3FFF;
    head[1] = static_cast<std::uint8_t>(page | ((ack >> 12) & 3) << 4);
    head[2] = ack & 63;
    head[3] = (ack >> 6) & 63;
  }
  if (!reply.data.empty()) {
    std::vector<std::uint8_t> values = PackSixBits(reply.data, (reply.data.size() * 4 + 2) / 3);
    if (cutValues > 0 && values.size() > static_cast<std::size_t>(cutValues)) values.resize(cutValues);
    head.insert(head.end(), values.begin(), values.end());
  }
  head.push_back(0);
  return head;
}

std::optional<std::vector<std::uint8_t>> IapModule::AnswerPlain(std::span<const std::uint8_t> m) {
  if (m.size() < 2) return std::nullopt;
  const std::uint8_t code = m[0] & 0x7F, page = m[1];
  const bool fragment = code == kFragment && m.size() >= 4;
  const std::uint32_t offset = fragment ? (m[2] | m[3] << 8) : 0;
  const auto data = fragment ? m.subspan(4) : std::span<const std::uint8_t>();
  const Reply reply = Handle(code, page, offset, (m[0] & 0x80) != 0, data, true);
  if (reply.kind == Reply::kSilent || reply.kind == Reply::kMarked) return std::nullopt;
  if (lostAnswers > 0) {
    --lostAnswers;
    return std::nullopt;
  }
  if (reply.kind == Reply::kError)
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(code | 0x80), page, 0, 0,
                                     static_cast<std::uint8_t>(reply.error)};
  // The module's parameters and the processors follow the code; a descriptor the page.
  std::vector<std::uint8_t> out{code};
  if (code == kModule || code == kProcessors) {
    out.insert(out.end(), reply.data.begin(), reply.data.end());
    if (code == kModule && fragmentBlocks >= 0) out.push_back(static_cast<std::uint8_t>(fragmentBlocks));
  } else {
    out.push_back(page);
    if (reply.data.empty()) {
      out.push_back(static_cast<std::uint8_t>(reply.value & 0xFF));
      out.push_back(static_cast<std::uint8_t>(reply.value >> 8));
    }
    out.insert(out.end(), reply.data.begin(), reply.data.end());
  }
  if (cutValues > 0 && out.size() > static_cast<std::size_t>(cutValues)) out.resize(cutValues);
  return out;
}

IapModule::Reply IapModule::Handle(std::uint8_t code, std::uint8_t page, std::uint32_t offset, bool more,
                                   std::span<const std::uint8_t> bytes, bool plain) {
  codes.push_back(code);
  Reply r;
  const auto reply = [](Reply::Kind kind, int error = 0) {
    Reply out;
    out.kind = kind;
    out.error = error;
    return out;
  };
  if (Hits(silentCode, code)) return reply(Reply::kSilent);
  if (Hits(markedCode, code)) return reply(Reply::kMarked);
  const auto fail = [&](int error) { return reply(Reply::kError, error); };
  if (errorCode != 0 && Hits(errorOn == 0 ? 99 : errorOn, code)) return fail(errorCode);
  const bool known = page >= 1 && page <= pages.size();
  IapPage* p = known ? &pages[page - 1] : nullptr;
  switch (code) {
    case kModule:
      r.data = {hardware, software, static_cast<std::uint8_t>(pages.size()), active};
      return r;
    case kDescriptor: {
      if (!p) return fail(4);
      const auto length = static_cast<std::uint32_t>(p->image.size());
      r.data.assign(16, 0);
      r.data[0] = p->state;
      r.data[1] = page == active ? 0x55 : 0;
      r.data[2] = length & 0xFF;
      r.data[3] = (length >> 8) & 0xFF;
      r.data[4] = p->hardware;
      r.data[5] = p->software;
      r.data[6] = (length >> 16) & 0xFF;
      for (std::size_t i = 0; i < 8 && i < p->text.size(); ++i)
        r.data[8 + i] = static_cast<std::uint8_t>(p->text[i]);
      return r;
    }
    case kClear:
      if (!p) return fail(4);
      if (page == active) return fail(8);
      *p = IapPage();
      return r;
    case kFragment: {
      if (!p) return fail(4);
      if (page == active) return fail(3);
      if (offset == 0 && p->state == kEmpty) {
        p->state = kLoading;
        p->next = 0;
      }
      if (p->state != kLoading) return fail(1);
      // The console's fragment is one block, acknowledged by the next index and the last by its
      // own; a plain one of K blocks always by the offset that follows it.
      const std::uint32_t blocks = plain ? static_cast<std::uint32_t>((bytes.size() + 31) / 32) : 1;
      const auto acknowledge = [&] {
        r.value =
            static_cast<std::uint32_t>(static_cast<int>(plain || more ? offset + blocks : offset) + ackShift);
        return r;
      };
      // The last fragment again (its acknowledgement was lost): acknowledged, not written twice.
      if (p->next != 0 && offset == p->lastOffset && offset + blocks == p->next) return acknowledge();
      if (offset != p->next || p->complete) return fail(5);
      if (plain && (bytes.empty() || bytes.size() > std::size_t{32} * std::max(fragmentBlocks, 1)))
        return fail(10);
      p->image.insert(p->image.end(), bytes.begin(), bytes.end());
      ++fragments;
      p->complete = !more;
      p->lastOffset = offset;
      p->next = offset + blocks;
      return acknowledge();
    }
    case kActivate:
      if (page == 0) {
        active = 0;
        return r;
      }
      if (!p) return fail(4);
      if (p->state != kFirmware) return fail(9);
      active = page;
      return r;
    case kUpdate:
      for (std::size_t i = 0; i < pages.size(); ++i) {
        IapPage& each = pages[i];
        if ((page != 0 && i + 1 != page) || each.state != kLoading || !each.complete) continue;
        // A whole image made for this hardware becomes firmware; another is garbage.
        const bool fits = each.image.size() >= 16 && each.image[4] == hardware;
        each.state = fits ? kFirmware : 0x00;
        if (fits) {
          each.hardware = each.image[4];
          each.software = each.image[5];
          each.text.clear();
          for (std::size_t k = 8; k < 16 && each.image[k] != 0; ++k)
            each.text.push_back(static_cast<char>(each.image[k]));
        }
      }
      return r;
    case kProcessors:
      if (!plain) return fail(10);
      r.data = processors;
      if (dataDate) {
        r.data.push_back('T');
        for (int i = 0; i < 4; ++i) r.data.push_back(static_cast<std::uint8_t>(*dataDate >> (8 * i)));
      }
      return r;
    default:
      return fail(10);
  }
}

bool IapModule::Set(const std::string& knob, const std::string& value) {
  const int n = std::atoi(value.c_str());
  if (knob == "iap-pages") {
    pages.resize(static_cast<std::size_t>(std::clamp(n, 0, 15)));
  } else if (knob == "iap-page") {
    // "<page>:<state>" with the state in hex.
    const auto space = value.find(':');
    const std::size_t page = static_cast<std::size_t>(n);
    if (space == std::string::npos || page < 1 || page > pages.size()) return false;
    pages[page - 1] = IapPage();
    pages[page - 1].state = static_cast<std::uint8_t>(std::strtoul(value.c_str() + space + 1, nullptr, 16));
  } else if (knob == "iap-active") {
    active = static_cast<std::uint8_t>(n);
  } else if (knob == "iap-silent") {
    silentCode = n;
  } else if (knob == "iap-marked") {
    markedCode = n;
  } else if (knob == "iap-error") {
    errorCode = n;
    const auto space = value.find(':');
    errorOn = space == std::string::npos ? 0 : std::atoi(value.c_str() + space + 1);
  } else if (knob == "iap-ack") {
    ackShift = n;
  } else if (knob == "iap-cut") {
    cutValues = n;
  } else if (knob == "iap-k") {
    fragmentBlocks = n;
  } else if (knob == "iap-lose") {
    lostAnswers = n;
  } else if (knob == "iap-activate-ms") {
    activateMs = n;
  } else if (knob == "iap-date") {
    dataDate = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
  } else {
    return false;
  }
  return true;
}

}  // namespace vexo::peers
