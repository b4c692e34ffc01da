// The unit's IAP module as its loader answers: each request code with its page and index echoed
// (a fragment acknowledged by the index it expects next, the last by its own), the module's
// parameters and a page's descriptor in 6-bit values, an error as the error bit with its code.
// A request the module refuses (a page it lacks, a write to a page not erased or active, an
// activation of a page without firmware) is answered with the error the unit gives. Each answer
// ends in a status value of 0, so that no data value reads as the no-answer mark.
#include <algorithm>
#include <cstdlib>

#include "common/link/lu/MesLU.h"
#include "tests/peers/unit/IapModule.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

namespace {

constexpr std::uint8_t kEmpty = 0x55, kFirmware = 0xAA, kLoading = 0xBB;
enum : std::uint8_t { kModule = 1, kDescriptor = 2, kClear = 3, kFragment = 4, kActivate = 5, kUpdate = 6 };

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
  codes.push_back(code);
  if (Hits(silentCode, code)) return std::nullopt;
  std::vector<std::uint8_t> head{code, page, 0, 0};
  if (Hits(markedCode, code)) {
    head.push_back(0x20);
    return head;
  }
  const auto fail = [&](int error) {
    head[0] |= 0x20;
    head.push_back(static_cast<std::uint8_t>(error & 63));
    head.push_back(0);
    return head;
  };
  if (errorCode != 0 && Hits(errorOn == 0 ? 99 : errorOn, code)) return fail(errorCode);
  const auto data = [&](std::vector<std::uint8_t> bytes) {
    std::vector<std::uint8_t> values = PackSixBits(bytes, (bytes.size() * 4 + 2) / 3);
    if (cutValues > 0 && values.size() > static_cast<std::size_t>(cutValues)) values.resize(cutValues);
    head.insert(head.end(), values.begin(), values.end());
    head.push_back(0);
    return head;
  };
  const bool known = page >= 1 && page <= pages.size();
  IapPage* p = known ? &pages[page - 1] : nullptr;
  switch (code) {
    case kModule:
      return data({hardware, software, static_cast<std::uint8_t>(pages.size()), active});
    case kDescriptor: {
      if (!p) return fail(4);
      const auto length = static_cast<std::uint32_t>(p->image.size());
      std::vector<std::uint8_t> d(16, 0);
      d[0] = p->state;
      d[1] = page == active ? 0x55 : 0;
      d[2] = length & 0xFF;
      d[3] = (length >> 8) & 0xFF;
      d[4] = p->hardware;
      d[5] = p->software;
      d[6] = (length >> 16) & 0xFF;
      for (std::size_t i = 0; i < 8 && i < p->text.size(); ++i)
        d[8 + i] = static_cast<std::uint8_t>(p->text[i]);
      return data(d);
    }
    case kClear:
      if (!p) return fail(4);
      if (page == active) return fail(8);
      *p = IapPage();
      break;
    case kFragment: {
      if (!p) return fail(4);
      if (page == active) return fail(3);
      if (index == 0 && p->state == kEmpty) {
        p->state = kLoading;
        p->next = 0;
      }
      if (p->state != kLoading) return fail(1);
      const bool more = (b0 & 0x20) != 0;
      const auto acknowledge = [&] {
        const auto ack =
            static_cast<std::uint32_t>(static_cast<int>(more ? index + 1 : index) + ackShift) & 0x3FFF;
        head[1] = static_cast<std::uint8_t>(page | ((ack >> 12) & 3) << 4);
        head[2] = ack & 63;
        head[3] = (ack >> 6) & 63;
        head.push_back(0);
        return head;
      };
      // The last fragment again (its acknowledgement was lost): acknowledged, not written twice.
      if (index + 1 == p->next && p->next != 0) return acknowledge();
      if (index != p->next || p->complete) return fail(5);
      // The 32 bytes from their 44 values; the eleventh group's last byte is the request's zero.
      for (std::size_t g = 0; g < 11; ++g) {
        const std::size_t at = 4 + 4 * g;
        const std::uint8_t c0 = r.DataAt(at), c1 = r.DataAt(at + 1), c2 = r.DataAt(at + 2),
                           c3 = r.DataAt(at + 3);
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>((c0 & 63) | (c1 & 3) << 6),
                                       static_cast<std::uint8_t>(((c1 >> 2) & 15) | (c2 & 15) << 4),
                                       static_cast<std::uint8_t>(((c2 >> 4) & 3) | (c3 & 63) << 2)};
        for (std::size_t k = 0; k < 3 && 3 * g + k < 32; ++k) p->image.push_back(bytes[k]);
      }
      ++fragments;
      p->complete = !more;
      p->next = index + 1;
      return acknowledge();
    }
    case kActivate:
      if (page == 0) {
        active = 0;
        break;
      }
      if (!p) return fail(4);
      if (p->state != kFirmware) return fail(9);
      active = page;
      break;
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
      break;
    default:
      return fail(10);
  }
  head.push_back(0);
  return head;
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
  } else {
    return false;
  }
  return true;
}

}  // namespace vexo::peers
