/*
 * Carries out menu commands: map addresses, the operator's own tools, lists of lifts, profile
 * operations, saving before the close and the switch-off of all lifts. Dialogs, processes and the
 * server are reached through functions in the env structures. Profile operations load the working
 * structure's text into a CopyRoot, cut that copy down and send what is left, so the cutting does
 * not touch the working structure. An ErrorXML from the copying passes to the caller, whereas
 * SaveAndClose catches the one its save throws.
 */
#include "console/shell/MenuCommands.h"

#include <array>
#include <charconv>
#include <optional>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "console/model/Struct.h"
#include "console/model/UsersTable.h"
#include "platform/process/CommandLine.h"
#include "platform/process/ProgramSearch.h"
#include "platform/resources/Resources.h"
#include "platform/text/Text.h"

namespace vexo {
namespace {

// "%.7f" without the locale's decimal comma: the map service reads a point.
std::string Fixed7(double value) {
  // A coordinate takes at most 12 characters, as in -180.0000000, so 64 are ample. to_chars writes
  // no terminating zero, hence the string is built up to its end pointer.
  std::array<char, 64> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 7);
  return std::string(buffer.data(), result.ptr);
}

// One "%d" as the C library reads it: blanks first, a sign, digits; the rest stays.
std::optional<std::int32_t> ReadNumber(std::wstring_view& text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) negative = text[at++] == L'-';
  const std::size_t digits = at;
  std::int64_t value = 0;
  // The limit stops the reading once the value reaches 2^32, long before 64 bits could overflow;
  // digits after that stay in the text.
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9' && value < (std::int64_t{1} << 32))
    value = value * 10 + (text[at++] - L'0');
  if (at == digits) return std::nullopt;
  text.remove_prefix(at);
  return static_cast<std::int32_t>(negative ? -value : value);
}

constexpr std::uint32_t kStrGetXml = 41087;
constexpr std::uint32_t kStrDelete = 33175;
constexpr std::uint32_t kStrChange = 34191;
constexpr std::uint32_t kStrMakeDefault = 34107;
constexpr std::uint32_t kStrMakeDefaultTail = 34108;
constexpr std::uint32_t kStrChangeStarted = 34105;
constexpr std::uint32_t kStrDeleteStarted = 34106;
constexpr std::uint32_t kStrStarted = 34109;
constexpr std::uint32_t kStrStructStarted = 34331;
constexpr std::uint32_t kStrSaved = 34190;
constexpr std::uint32_t kStrAskGradOffAll = 33235;
constexpr std::uint32_t kStrGradOffAll = 33114;
constexpr std::uint32_t kEventGradOff = 36;
constexpr int kCountdownSeconds = 10;
constexpr int kStartedSeconds = 2;

std::wstring DocumentText(const XmlDocument& document) {
  if (document.IsNull()) throw ErrorXML::FromRes(kStrGetXml, xmlcode::kPointer);
  return document.Text(XmlLayout::Raw);
}

// A copy of the working structure to cut down into what one operation sends. It reports through
// the working root and lets go of its document however the cutting ends.
class CopyRoot final : public CRootB {
 public:
  explicit CopyRoot(CRootB& working) : m_working(working) {
    // The text is taken before the new document is made, so a working root without a document
    // throws while there is nothing to release.
    const std::wstring text = DocumentText(working.m_document);
    XMLCreateDoc();
    XMLLoadText(text);
  }
  ~CopyRoot() override { XMLRelease(); }
  void Message(const std::wstring& text, bool show) override { m_working.Message(text, show); }
  void MessageF(const std::wstring& text, std::uint32_t code, bool show) override {
    m_working.MessageF(text, code, show);
  }
  // The definitions the server keeps for itself.
  void RemoveTables() {
    TabState.XMLRemove();
    TabOut.XMLRemove();
    TabKey.XMLRemove();
  }
  std::wstring Text() const { return DocumentText(m_document); }

 private:
  CRootB& m_working;
};

// Does nothing for null or for a node that is not a CNodeTreeB. The loop walks m_children itself,
// so visit must leave that list as it is.
template <typename Visit>
void ForEachChild(CNodeB* node, Visit visit) {
  if (auto* tree = dynamic_cast<CNodeTreeB*>(node))
    for (CNodeB* child : tree->m_children) visit(child);
}

bool SendProfile(int code, const std::wstring& text, std::uint32_t started, const ProfileCommandEnv& env) {
  if (!env.save || !env.save(std::to_wstring(code), text)) return false;
  const std::wstring notice = StrFromRes(started);
  if (env.log) env.log(notice);
  if (env.infoMsg) env.infoMsg(notice, false, kStartedSeconds);
  return true;
}

}  // namespace

// The two services take the coordinates in opposite order: Yandex longitude before latitude,
// Google latitude before longitude.
std::string MapPageAddress(double latitude, double longitude, bool markPoint) {
  if (markPoint)
    return "https://yandex.ru/maps/?pt=" + Fixed7(longitude) + "," + Fixed7(latitude) + "&z=18&l=map";
  return "https://www.google.com/maps/dir/?api=1&destination=" + Fixed7(latitude) + "," + Fixed7(longitude) +
         "&zoom=17";
}

// Command 144 is tool 0 and commands 267 to 274 are tools 1 to 8, so 270 gives 4.
int UserToolIndex(int command) {
  if (command == 144) return 0;
  if (command >= 267 && command <= 274) return command - 266;
  return -1;
}

bool RunUserTool(std::wstring_view line, const UserToolEnv& env) {
  std::vector<std::wstring> words = SplitCommandLine(line);
  bool started = false;
  if (!words.empty() && !words.front().empty()) {
    std::filesystem::path program = ToUtf8(words.front());
    // A name with a directory is started as given. A bare name that FindProgram cannot place goes
    // to spawn unchanged, and a pid of 0 then ends in the beep.
    if (!program.has_parent_path()) {
      if (auto found = FindProgram(program.string(), env.programDir)) program = *found;
    }
    std::vector<std::string> args;
    for (std::size_t i = 1; i < words.size(); ++i) args.push_back(ToUtf8(words[i]));
    started = env.spawn(program, args).pid != 0;
  }
  if (!started) env.beep();
  return started;
}

std::vector<CLift*> PanoraListLifts(std::wstring_view list, const CRootB& root) {
  std::vector<CLift*> lifts;
  // The added semicolon ends the last item like the others, so the loop needs no tail case; an
  // empty list becomes one empty item that yields no lift.
  const std::wstring text = Trim(list) + L";";
  for (std::size_t at = 0, end; (end = text.find(L';', at)) != std::wstring::npos; at = end + 1) {
    const std::wstring item = Trim(std::wstring_view(text).substr(at, end - at));
    std::wstring_view rest = item;
    std::array<std::int32_t, 4> parts{};
    int read = 0;
    for (; read < 4; ++read) {
      if (read > 0) {
        if (rest.empty() || rest.front() != L':') break;
        rest.remove_prefix(1);
      }
      const auto number = ReadNumber(rest);
      if (!number) break;
      parts[read] = *number;
    }
    CLiftB* found = nullptr;
    // 1:2:3:4 is looked up as an address, point by point until one knows it. With fewer numbers
    // the first is the lift's identifier, so 12 and 12:x both look for lift 12; an item without a
    // number finds nothing.
    if (read == 4) {
      for (CNodeB* node : root.m_children) {
        if (auto* point = dynamic_cast<CPunctB*>(node))
          found = point->FindLiftByAddr(parts[0], parts[1], parts[2], parts[3]);
        if (found) break;
      }
    } else if (read >= 1) {
      found = root.LiftIndex.Find(parts[0]);
    }
    if (auto* lift = dynamic_cast<CLift*>(found)) lifts.push_back(lift);
  }
  return lifts;
}

// Profile kind 2 has its own codes: change gives 2 and delete 3, against 5 and 6 for the other
// kinds. A command not listed gives 0.
int ProfileOperationCode(int command, int profileKind) {
  switch (command) {
    case 34042:
      return profileKind == 2 ? 2 : 5;
    case 34043:
      return profileKind == 2 ? 3 : 6;
    case 34048:
      return 7;
    case 34333:
      return 8;
    default:
      return 0;
  }
}

// What is left to send is the root with its points: each tree node directly below a point is cut
// from the copy.
std::wstring ProfileCommandText(CRootB& working) {
  CopyRoot copy(working);
  copy.RemoveTables();
  for (CNodeB* point : copy.m_children)
    ForEachChild(point, [](CNodeB* street) {
      if (auto* tree = dynamic_cast<CNodeTreeB*>(street)) tree->XMLRemove();
    });
  return copy.Text();
}

std::wstring ModifiedLiftsText(CRootB& working) {
  CopyRoot copy(working);
  copy.RemoveTables();
  for (CNodeB* node : copy.m_children) {
    auto* point = dynamic_cast<CPunctB*>(node);
    if (!point) continue;
    // The groups are the operator's arrangement, not lift parameters.
    for (const auto& group : point->RootGroup.SubGroups)
      if (point->m_element && group->m_element) point->m_element.RemoveChild(group->m_element);
    ForEachChild(point, [&](CNodeB* street) {
      ForEachChild(street, [&](CNodeB* home) {
        ForEachChild(home, [&](CNodeB* lift) {
          // The copy was only just parsed from text, so whether a lift was changed is asked of the
          // working lift with the same IdDB. A lift unknown to the working index is cut as well.
          // Streets and homes stay even when their lifts go.
          const CLiftB* own = working.LiftIndex.Find(lift->IdDB);
          if (!own || !own->IsModified())
            if (auto* tree = dynamic_cast<CNodeTreeB*>(lift)) tree->XMLRemove();
        });
      });
    });
  }
  return copy.Text();
}

std::wstring ProfileQuestion(int command, const std::wstring& profile) {
  switch (command) {
    case 34042:
      return StrFromRes(kStrChange) + L" " + profile + L" ?";
    case 34043:
      return StrFromRes(kStrDelete) + L" " + profile + L" ?";
    case 34048:
      return StrFromRes(kStrMakeDefault) + profile + StrFromRes(kStrMakeDefaultTail);
    default:
      return {};
  }
}

bool RunProfileCommand(int command, const ProfileCommandEnv& env) {
  const std::wstring question = ProfileQuestion(command, env.profileText);
  if (question.empty() || !env.working || !env.ask || !env.ask(question)) return false;
  // A changed profile carries the windows where the operator has them now.
  if (command == 34042 && env.saveWindowPositions) env.saveWindowPositions();
  const std::uint32_t started = command == 34042   ? kStrChangeStarted
                                : command == 34043 ? kStrDeleteStarted
                                                   : kStrStarted;
  // ProfileCommandText has to run after the window positions are saved, since it copies the
  // working document as it stands.
  return SendProfile(ProfileOperationCode(command, env.profileKind), ProfileCommandText(*env.working),
                     started, env);
}

bool SaveLiftParamsOnServer(const ProfileCommandEnv& env) {
  if (!env.working) return false;
  return SendProfile(ProfileOperationCode(34333, env.profileKind), ModifiedLiftsText(*env.working),
                     kStrStructStarted, env);
}

// Closes only after a successful save. When saveAll returns false or throws ErrorXML, the modified
// marks stay and close is not called, so the operator can try again; only the exception is
// reported.
bool SaveAndClose(const SaveCloseEnv& env) {
  if (!env.root || !env.saveAll) return false;
  if (env.saveWindowPositions) env.saveWindowPositions();
  bool saved = false;
  try {
    saved = env.saveAll();
  } catch (const ErrorXML& e) {
    if (env.report) env.report(e);
    return false;
  }
  if (!saved) return false;
  if (env.message) env.message(StrFromRes(kStrSaved));
  CRootB& root = *env.root;
  root.TabState.ClearModified();
  root.TabOut.ClearModified();
  root.TabKey.ClearModified();
  root.ClearModified();
  for (CNodeB* point : root.m_children)
    if (auto* tree = dynamic_cast<CNodeTreeB*>(point)) tree->ClearModified();
  if (env.users) env.users->ClearModified();
  if (env.close) env.close();
  return true;
}

// Slots whose Param is null or of another type fail the cast and are passed over, as are points
// that are not a CPunct.
void GradOffAllLifts(const CRootB& root) {
  for (const CNodeB* node : root.m_children) {
    const auto* point = dynamic_cast<const CPunct*>(node);
    if (!point) continue;
    for (const auto& pult : point->m_struct.Pults)
      for (const auto& um : pult->UMs)
        for (const auto& slot : um->Slots)
          if (const auto* settings = dynamic_cast<const CMParSlot*>(slot->Param.get()))
            point->m_struct.GradOffMarkedLifts(*settings);
  }
}

// Two consents are needed, the question and then the 10-second countdown; a missing function for
// either counts as a refusal, and nothing is switched. The event follows the switching, so a
// cancelled run sends none.
bool SmoothSwitchOffAll(const GradOffAllEnv& env) {
  if (!env.root || !env.ask || !env.ask(StrFromRes(kStrAskGradOffAll))) return false;
  if (!env.countdown || !env.countdown(kCountdownSeconds)) return false;
  GradOffAllLifts(*env.root);
  if (env.sendEvent) env.sendEvent(kEventGradOff, StrFromRes(kStrGradOffAll));
  return true;
}

}  // namespace vexo
