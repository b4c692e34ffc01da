/*
 * Checks how the program's switches become a parsed line, and how that line becomes a start with
 * its mode, link address, title or error. ParseMelvikLine collects the values and draws secrets
 * from an input function, one line at a time; ChooseMelvikStart then picks the road, and its
 * second argument tells whether the console's key arrived. A lift leads to the console, an
 * identifier to the direct or cloud road, four address parts to the address road, and anything
 * less to the dialog.
 */
#include "nvram/MelvikLineInfo.h"

#include <gtest/gtest.h>

#include <deque>

namespace vexo::nvram {
namespace {

// The lines of the tool's input, one per call, none when they are used up.
InputLine Lines(std::deque<std::wstring> lines) {
  // The lambda owns the queue and is mutable because each call removes a line. An empty result
  // means the input has ended.
  return [lines = std::move(lines)]() mutable -> std::optional<std::wstring> {
    if (lines.empty()) return std::nullopt;
    std::wstring l = lines.front();
    lines.pop_front();
    return l;
  };
}

TEST(MelvikLine, SwitchesChooseTheRoadAndTheTitle) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    std::deque<std::wstring> input;
    MelvikMode mode;
    std::wstring title;
    std::int32_t access;
  };
  // Access is the number after -m plus one: -m1 gives 2, -M0 gives 1, and no switch leaves 0.
  // Address parts that were not given stay -1, which is why three parts open the dialog. A part
  // with no digits, as in -ax, counts as given and becomes 0, so that start still takes the
  // address road.
  const Case cases[] = {
      {"the console's start",
       {L"-i25", L"-k50123", L"-m1"},
       {},
       MelvikMode::Console,
       L"Zarvo:50123 LU:25",
       2},
      {"direct, key on the input",
       {L"-d77", L"-r10.0.0.5", L"-o4001", L"-h"},
       {L"00112233445566778899AABBCCDDEEFF"},
       MelvikMode::Direct,
       L"77 10.0.0.5:4001",
       0},
      {"cloud",
       {L"-d77", L"-h", L"-c"},
       {L"00112233445566778899AABBCCDDEEFF"},
       MelvikMode::Cloud,
       L"Cloud 77",
       0},
      {"lift 0 is no console lift", {L"-i0", L"-d77", L"-c"}, {}, MelvikMode::Cloud, L"Cloud 77", 0},
      {"the component", {L"-n1", L"-u2", L"-s3", L"-a4"}, {}, MelvikMode::Address, L"1:2:3:4", 0},
      {"three parts only", {L"-n1", L"-u2", L"-s3"}, {}, MelvikMode::Dialog, L"1:2:3:-1", 0},
      {"nothing", {}, {}, MelvikMode::Dialog, L"-1:-1:-1:-1", 0},
      {"upper-case M", {L"-M0", L"/n1", L"-U2", L"-s3", L"-a4"}, {}, MelvikMode::Address, L"1:2:3:4", 1},
      {"other letters and plain arguments",
       {L"-x5", L"file.046", L"-", L"-n1", L"-u2", L"-s3", L"-a4", L"-q"},
       {},
       MelvikMode::Address,
       L"1:2:3:4",
       0},
      {"numbers stop at a non-digit",
       {L"-n1x", L"-u+2", L"-s 3", L"-ax"},
       {},
       MelvikMode::Address,
       L"1:2:3:0",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MelvikLine line = ParseMelvikLine(c.args, Lines(c.input));
    const MelvikStart start = ChooseMelvikStart(line, true);
    EXPECT_EQ(start.mode, c.mode);
    EXPECT_EQ(start.error, L"");
    EXPECT_EQ(MelvikTitleText(start.mode, line), c.title);
    EXPECT_EQ(line.access, c.access);
  }
}

TEST(MelvikLine, TheAddressOfTheLinkObject) {
  // A console start uses the fixed address 0, 0, 7, 1, and the four address switches are ignored.
  const auto console =
      ChooseMelvikStart(ParseMelvikLine({L"-i25", L"-k5", L"-n9", L"-u9", L"-s9", L"-a9"}), true);
  EXPECT_EQ(std::vector<std::int32_t>({console.subnet, console.um, console.slot, console.dev}),
            std::vector<std::int32_t>({0, 0, 7, 1}));
  // An identifier also outranks a full address, and its link address is all zeros. The missing
  // console key does no harm on this road.
  const auto direct = ChooseMelvikStart(ParseMelvikLine({L"-d5", L"-n9", L"-u9", L"-s9", L"-a9"}), false);
  EXPECT_EQ(std::vector<std::int32_t>({direct.subnet, direct.um, direct.slot, direct.dev}),
            std::vector<std::int32_t>({0, 0, 0, 0}));
  const auto address = ChooseMelvikStart(ParseMelvikLine({L"-n1", L"-u2", L"-s3", L"-a4"}), false);
  EXPECT_EQ(std::vector<std::int32_t>({address.subnet, address.um, address.slot, address.dev}),
            std::vector<std::int32_t>({1, 2, 3, 4}));
}

TEST(MelvikLine, StartsThatEndAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    bool toolKey;
    std::wstring error;
  };
  // 16711678 is accepted and 16711679 is not. A negative identifier is an error too and must not
  // pass for one that was not given.
  const Case cases[] = {
      {"lift without port", {L"-i25", L"-m1"}, true, L"Не задан порт консоли (ключ -k)"},
      {"lift without the key line", {L"-i25", L"-k50123"}, false, L"Не получен ключ связи с консолью"},
      {"identifier past the link's", {L"-d16711679"}, false, L"Неверный идентификатор ЛБ"},
      {"negative identifier", {L"-d-5", L"-c"}, false, L"Неверный идентификатор ЛБ"},
      {"the highest identifier", {L"-d16711678"}, false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseMelvikStart(ParseMelvikLine(c.args), c.toolKey).error, c.error);
  }
}

TEST(MelvikLine, SecretsComeFromTheInputInTheirOrder) {
  // Each bare switch takes the next line in the order of the switches, so -p gets the first and -h
  // the second; the third stays unread.
  const MelvikLine both = ParseMelvikLine({L"-p", L"-d7", L"-h"}, Lines({L"pass word", L"KEY", L"more"}));
  EXPECT_EQ(both.password, L"pass word");
  EXPECT_EQ(both.key, L"KEY");
  // A value written onto the switch uses up no input line, so the first line is still there for
  // the bare -h.
  const MelvikLine byHand = ParseMelvikLine({L"-pSecret", L"-hABCD", L"-h"}, Lines({L"INPUT"}));
  EXPECT_EQ(byHand.password, L"Secret");
  EXPECT_EQ(byHand.key, L"INPUT");  // the last switch wins, as with any other
  // When the input runs out, the secret stays empty and parsing goes on. The same holds below,
  // where no input function is given at all.
  const MelvikLine ended = ParseMelvikLine({L"-h", L"-p"}, Lines({L"K"}));
  EXPECT_EQ(ended.key, L"K");
  EXPECT_EQ(ended.password, L"");
  EXPECT_EQ(ParseMelvikLine({L"-h"}).key, L"");
}

}  // namespace
}  // namespace vexo::nvram
