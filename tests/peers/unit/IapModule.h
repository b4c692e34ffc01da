#pragma once
// A simulated lift unit's IAP module (kind 58, sub-code 17): the loader and its firmware pages,
// each empty, holding firmware, being loaded or garbage, one of them (or the loader) active. An
// image's first 16 bytes are its header as the unit reads it: byte 4 the hardware part it is
// made for, byte 5 its software part, bytes 8 to 15 its text. One thread at a time, as the model.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CMesLU;

namespace vexo::peers {

struct IapPage {
  std::uint8_t state = 0x55;  // 0x55 empty, 0xAA firmware, 0xBB being loaded, else garbage
  std::vector<std::uint8_t> image;
  std::uint32_t next = 0;  // the fragment index a load expects
  bool complete = false;   // the last fragment came
  std::uint32_t lastOffset = 0;
  std::uint8_t hardware = 0, software = 0;
  std::string text;
};

struct IapModule {
  IapModule();
  std::uint8_t hardware = 0x2A, software = 7;
  std::vector<IapPage> pages;  // pages 1 to N
  std::uint8_t active = 1;
  // How it misbehaves: requests of this code (0: none, 99: every code) go unanswered, are
  // answered with the no-answer mark, or answered with this error code; a fragment's
  // acknowledgement is shifted by ackShift (-1 an older one, 1 one that skips); the module's
  // and the descriptors' data cut to this many values (0: whole).
  int silentCode = 0, markedCode = 0, errorCode = 0, errorOn = 0, ackShift = 0, cutValues = 0;
  // The plain form's: the fragment size it reports (-1: none, so 1), answers lost on the way
  // (each one less), and how long its host holds back an activation's answer.
  int fragmentBlocks = 4, lostAnswers = 0, activateMs = 0;
  // The processor descriptors' answer (code 7, plain form only): localisation, count and records,
  // then the tag "T" and the data date (seconds since 1900) when it holds one.
  std::vector<std::uint8_t> processors{0, 0, 0, 1, 1, 1, 2, 0, 0, 0};
  std::optional<std::uint32_t> dataDate;
  // What came: fragments written and every request code in order.
  int fragments = 0;
  std::vector<int> codes;

  // The answer's payload to an IAP request; none when it stays unanswered.
  std::optional<std::vector<std::uint8_t>> Answer(const CMesLU& request);
  // The same in the service tools' plain bytes (the IAP message of a command-3 service frame).
  std::optional<std::vector<std::uint8_t>> AnswerPlain(std::span<const std::uint8_t> request);
  // "iap-pages 3", "iap-page <page>:<state in hex>", "iap-active 2", "iap-silent 4",
  // "iap-marked 4", "iap-error <code>[:<on code>]", "iap-ack -1", "iap-cut 3", "iap-k 8",
  // "iap-lose 2", "iap-activate-ms 3000", "iap-date <seconds since 1900>"; false for anything else.
  bool Set(const std::string& knob, const std::string& value);

 private:
  struct Reply {
    enum Kind { kOk, kSilent, kMarked, kError } kind = kOk;
    int error = 0;
    std::uint32_t value = 0;  // a fragment's acknowledgement
    std::vector<std::uint8_t> data;
  };
  // One request on the pages, whichever form it came in.
  Reply Handle(std::uint8_t code, std::uint8_t page, std::uint32_t offset, bool more,
               std::span<const std::uint8_t> bytes, bool plain);
};

// An image the module takes for its hardware part: the header, then filler, `bytes` in all.
std::vector<std::uint8_t> IapImage(std::uint8_t hardware, std::uint8_t software, const std::string& text,
                                   std::size_t bytes);
// The loader's "IFD" descriptor of an image file; the defaults match the module's processors and
// a unit of version 1.2.3.
struct ImageDescriptor {
  std::uint32_t create = 3900000000u;  // seconds since 1900 (2023)
  std::uint8_t local = 1, numProc = 1, typProc = 2;
  std::uint8_t version[4] = {0, 1, 2, 3};
  std::uint8_t hardBoot = 0x2A, softBoot = 7;
  std::string text = "SIM";
};
// An image file as the firmware loader takes it: IapImage of `bytes`, then the descriptor with
// its CRC-32 as its last 64 bytes.
std::vector<std::uint8_t> IapImageFile(std::uint8_t hardware, std::uint8_t software, const std::string& text,
                                       std::size_t bytes, const ImageDescriptor& descriptor);

}  // namespace vexo::peers
