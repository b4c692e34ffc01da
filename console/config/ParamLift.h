#pragma once
// A lift's additional parameters without their windows: the pages of the sheet (the cabin's SIP
// account, the exclusion from the long-idle check, the video phone's command line, the reference
// data), each with its working copy taken when the sheet opens, its modified flag, its checks and
// its save into the lift; and the reference data's lists and last values. The pages write only
// into the working lift and its element; the server learns of the change through the console's
// flag that the reference page raises. GUI thread (the lift is the structure's).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/config/DialogExchange.h"

class CLift;
class CLiftB;
class CRootB;

namespace vexo {

inline constexpr std::uint32_t kStrSipNoAccount = 34323;
inline constexpr std::uint32_t kStrSipNoLogin = 34324;
inline constexpr std::uint32_t kStrAskSavePage = 33161;
// The server's option bit that offers the SIP, statistics and video-phone pages.
inline constexpr std::uint32_t kFeatureSheetPages = 0x2;
inline constexpr std::size_t kParamTextMax = 255;

// The controls of the pages by number (the pages are separate windows: 1109 is on two of them).
namespace pl {
constexpr int kSipUrl = 1011, kSipLogin = 1012, kSipPasswd = 1013;
constexpr int kExclStat = 1109;
constexpr int kVideoPhone = 1130;
constexpr int kRegNum = 1099, kFactoryNum = 1100, kNote = 1289, kJobYear = 1109;
// The reference combo boxes in the order of their last values; the note's is the 16th.
constexpr std::array<int, 15> kReferCombos = {1093, 1095, 1097, 1101, 1103, 1105, 1107, 1109,
                                              1111, 1113, 1115, 1117, 1119, 1121, 1122};
}  // namespace pl

enum class ParamPageKind { Sip, Stat, VideoPhone, Refer };

// The pages a sheet shows, in tab order: the reference page always, the three others when the
// server offers them, SIP only without the cloud.
std::vector<ParamPageKind> ParamLiftPages(std::uint32_t serverFeatures, bool cloud);

// The SIP account rule: a URL wants a login and a password, or neither; no URL wants neither.
// The string of the refusal, or none.
std::optional<std::uint32_t> SipRefusal(const std::wstring& url, const std::wstring& login,
                                        const std::wstring& password);

// A reference field of a lift by its control (a combo, the register number, the factory number
// or the note).
std::wstring ReferText(const CLiftB& lift, int control);
void SetReferText(CLiftB& lift, int control, const std::wstring& text);
// The distinct non-empty texts the park's lifts hold in a combo's field, compared case by case:
// in ascending order, the year of commissioning from the newest down.
std::vector<std::wstring> ReferList(const CRootB& root, int control);

// The last values of the reference fields, for every sheet of the run (never stored).
struct ParamReferMemory {
  std::array<std::wstring, 16> last;
  // The combo's or the note's last value.
  const std::wstring& Last(int control) const;
};

// One page: filled when first shown, read back with its checks when left and when saved.
class ParamPageLogic {
 public:
  explicit ParamPageLogic(CLift& lift) : m_lift(lift) {}
  virtual ~ParamPageLogic() = default;
  virtual ParamPageKind Kind() const = 0;

  // The first showing fills the controls. Single-line edits that are given a text report a
  // change as they are filled, so such a page counts as changed from then on.
  void OnFirstShow(DialogControls& controls);
  bool Shown() const { return m_shown; }
  void OnChange() { m_modified = true; }
  bool Modified() const { return m_modified; }
  // Leaving the page: false (the message shown) keeps it on top.
  bool OnKillActive(DialogControls& controls, DialogBoxes& boxes);
  // Apply and OK: a changed page is read with its checks and written into the lift and its
  // element. False keeps the sheet open on this page.
  bool OnApply(DialogControls& controls, DialogBoxes& boxes);
  // Cancel while the page is on top: true lets the sheet close.
  bool OnQueryCancel(DialogBoxes& boxes);

 protected:
  virtual void Exchange(DialogExchange& dx) = 0;
  virtual void Store() = 0;
  // The texts of the single-line edits, as the working copy holds them.
  virtual std::vector<const std::wstring*> LineEdits() const = 0;
  CLift& m_lift;

 private:
  bool m_shown = false;
  bool m_modified = false;
};

class ParamSipLogic final : public ParamPageLogic {
 public:
  explicit ParamSipLogic(CLift& lift);
  ParamPageKind Kind() const override { return ParamPageKind::Sip; }

 private:
  void Exchange(DialogExchange& dx) override;
  void Store() override;
  std::vector<const std::wstring*> LineEdits() const override { return {&m_url, &m_login, &m_password}; }
  std::wstring m_url, m_login, m_password;
};

class ParamStatLogic final : public ParamPageLogic {
 public:
  explicit ParamStatLogic(CLift& lift);
  ParamPageKind Kind() const override { return ParamPageKind::Stat; }

 private:
  void Exchange(DialogExchange& dx) override;
  void Store() override;
  std::vector<const std::wstring*> LineEdits() const override { return {}; }
  bool m_excluded = false;
};

class ParamVideoPhoneLogic final : public ParamPageLogic {
 public:
  explicit ParamVideoPhoneLogic(CLift& lift);
  ParamPageKind Kind() const override { return ParamPageKind::VideoPhone; }

 private:
  void Exchange(DialogExchange& dx) override;
  void Store() override;
  std::vector<const std::wstring*> LineEdits() const override { return {&m_command}; }
  std::wstring m_command;
};

class ParamReferLogic final : public ParamPageLogic {
 public:
  // saved: the console's flag that the lifts' parameters wait for the server.
  ParamReferLogic(CLift& lift, ParamReferMemory& memory, std::function<void()> saved);
  ParamPageKind Kind() const override { return ParamPageKind::Refer; }

 private:
  void Exchange(DialogExchange& dx) override;
  void Store() override;
  std::vector<const std::wstring*> LineEdits() const override { return {&m_regNum, &m_factoryNum}; }
  ParamReferMemory& m_memory;
  std::function<void()> m_saved;
  std::array<std::wstring, 15> m_combos;
  std::wstring m_regNum, m_factoryNum, m_note;
};

// The sheet: its pages in tab order and the ways out. The window keeps one set of controls per
// page and tells the logic which page is on top.
class ParamLiftLogic {
 public:
  struct Env {
    const CRootB& root;
    std::uint32_t serverFeatures = 0;
    ParamReferMemory& memory;
    // The reference page was saved.
    std::function<void()> referSaved;
  };
  ParamLiftLogic(CLift& lift, Env env);

  // The lift's address text with its number.
  std::wstring Caption() const;
  std::size_t PageCount() const { return m_pages.size(); }
  ParamPageLogic& Page(std::size_t i) { return *m_pages[i]; }
  // The page of that kind, or null.
  ParamPageLogic* Find(ParamPageKind kind);
  // The lists and last values of the reference page.
  std::vector<std::wstring> List(int control) const { return ReferList(m_env.root, control); }
  const std::wstring& Last(int control) const { return m_env.memory.Last(control); }

  using ControlsOf = std::function<DialogControls&(std::size_t page)>;
  // Apply and OK: the page on top is left, then every shown page is saved in tab order. The page
  // that refused, or none when everything went.
  std::optional<std::size_t> Apply(std::size_t current, const ControlsOf& controls, DialogBoxes& boxes);
  // Cancel: true lets the sheet close.
  bool QueryCancel(std::size_t current, DialogBoxes& boxes) { return m_pages[current]->OnQueryCancel(boxes); }

 private:
  CLift& m_lift;
  Env m_env;
  std::vector<std::unique_ptr<ParamPageLogic>> m_pages;
};

// The stop names of a lift: the ";"-separated items of its text as 99 rows, edited one by one
// and joined again only when one was changed.
class NameFloorLogic {
 public:
  static constexpr std::size_t kRows = 99;
  static constexpr std::size_t kMaxName = 3;
  static constexpr std::uint32_t kStrTooLong = 33416;

  // The items past the 99th are not shown and are lost once a name changes.
  static std::array<std::wstring, kRows> Split(const std::wstring& text);
  static std::wstring Join(const std::array<std::wstring, kRows>& names);

  explicit NameFloorLogic(std::wstring text) : m_text(std::move(text)), m_names(Split(m_text)) {}

  const std::array<std::wstring, kRows>& Names() const { return m_names; }
  // The end of an in-place edit of a row (none: cancelled). True when the row takes the text.
  // ";" separates the items, so a name never holds one.
  bool Edit(std::size_t row, const std::optional<std::wstring>& text, DialogBoxes& boxes);
  // The window closes: a changed list becomes the text.
  void OnClose();
  bool Changed() const { return m_changed; }
  const std::wstring& Text() const { return m_text; }

 private:
  std::wstring m_text;
  std::array<std::wstring, kRows> m_names;
  bool m_changed = false;
};

// The user event's name of the lift units, the root's "NameLock": stored and written into the
// root's element at once.
void StoreUserEventName(CRootB& root, const std::wstring& name);

}  // namespace vexo
