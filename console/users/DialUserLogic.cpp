/*
 * Turns a user record into plain editor values and back. DialUserFill unpacks the record's fields
 * and flag bits; DialUserStore trims the texts, runs its checks one after another and writes to
 * the record only after the last has passed, so a refused save leaves the record as it was. Both
 * directions share the bit constants below, so a new flag has to be added to the fill, the store
 * and kEditedBits together.
 */
#include "console/users/DialUserLogic.h"

#include <cmath>

#include "common/link/errors/ErrorXML.h"
#include "console/users/TabUserDisp.h"

namespace vexo {

namespace {

constexpr std::uint32_t kBitSms = 1u << 24, kBitMail = 1u << 25, kBitPopup = 1u << 26, kBitCalls = 1u << 27,
                        kBitPost = 1u << 28, kBitBot = 1u << 29, kBitNoMaintenance = 1u << 23;
constexpr int kFirstDayBit = 16;
// The bits the editor owns. The store clears exactly these and sets them again from the values, so
// any other bit of Flags survives a save. The day part is 0x7F << 16, bits 16 to 22, just below
// kBitNoMaintenance at bit 23.
constexpr std::uint32_t kEditedBits = kBitSms | kBitMail | kBitPopup | kBitCalls | kBitPost | kBitBot |
                                      kBitNoMaintenance | Journal::UserA::kRefParams |
                                      (0x7Fu << kFirstDayBit);
// Half a second in days, the unit of an OLE date: 0.5 / 86400.
constexpr double kHalfSecond = 5.787037037037037e-6;

std::wstring Trim(const std::wstring& text) {
  const auto first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// An empty text gives 0, which the fill shows as an empty box again. The used count rejects
// trailing characters: "12a" stops at 2 of 3. A text without digits or a number too large for 64
// bits makes stoll throw, which also ends as none.
std::optional<std::int64_t> ParseTelegram(const std::wstring& text) {
  if (text.empty()) return 0;
  std::size_t used = 0;
  try {
    const long long value = std::stoll(text, &used);
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// With both ends invalid the interval is refused, with just one valid it passes as open-ended. Two
// valid ends must be in order and at least half a second apart, because equal times held as
// doubles may differ slightly.
bool IntervalRefused(const OleDate& begin, const OleDate& end) {
  if (!begin.IsValid() && !end.IsValid()) return true;
  if (begin.IsValid() != end.IsValid()) return false;
  return begin.Value() > end.Value() || std::fabs(begin.Value() - end.Value()) < kHalfSecond;
}

}  // namespace

DialUserValues DialUserFill(const CUserDisp& user) {
  // The password fields are left at their default placeholders, which is what lets the store
  // recognise an untouched password.
  DialUserValues v;
  v.name = user.Name;
  v.comment = user.Comment;
  v.phone = user.Phone;
  v.email = user.EMail;
  v.sipUrl = user.SIPURL;
  v.postUrl = user.POSTURL;
  v.telegram = user.IDTelegram == 0 ? std::wstring() : std::to_wstring(user.IDTelegram);
  v.sms = user.Flags & kBitSms;
  v.mail = user.Flags & kBitMail;
  v.popup = user.Flags & kBitPopup;
  v.calls = user.Flags & kBitCalls;
  v.post = user.Flags & kBitPost;
  v.bot = user.Flags & kBitBot;
  // The day bits are inverted: a set bit means no alerts. With bit 22 set, days[6] (Sunday) comes
  // out unchecked.
  for (int d = 0; d < 7; ++d)
    v.days[static_cast<std::size_t>(d)] = !(user.Flags & (1u << (kFirstDayBit + d)));
  v.noMaintenance = user.Flags & kBitNoMaintenance;
  v.refParams = user.Flags & Journal::UserA::kRefParams;
  v.begin = user.BegNotify;
  v.end = user.EndNotify;
  return v;
}

std::optional<int> DialUserStore(const DialUserValues& v, CUserDisp& user, bool existing,
                                 const DialUserEnv& env) {
  namespace c = dialuser;
  // Shows the message first, then returns the control, so each check below can report and leave in
  // one statement.
  const auto fail = [&](int control, std::uint32_t id, UserBoxIcon icon) -> std::optional<int> {
    if (env.boxes) env.boxes->Message(StrFromRes(id), icon);
    return control;
  };
  const auto err = UserBoxIcon::kError;
  const std::wstring name = Trim(v.name);
  if (name.empty()) return fail(c::kName, 2839, err);
  if (v.sms && Trim(v.phone).empty()) return fail(c::kPhone, 34249, err);
  if (v.mail && Trim(v.email).empty()) return fail(c::kEMail, 34250, err);
  if (v.calls && Trim(v.sipUrl).empty()) return fail(c::kSipUrl, 34297, err);
  if (v.post && Trim(v.postUrl).empty()) return fail(c::kPostUrl, 34352, err);
  if (v.bot && Trim(v.telegram).empty()) return fail(c::kTelegram, 34355, err);
  // Checked even when the bot flag is off, since the number is stored either way.
  const auto telegram = ParseTelegram(Trim(v.telegram));
  if (!telegram) return fail(c::kTelegram, 34355, err);
  if (IntervalRefused(v.begin, v.end)) return fail(c::kBegin, 34248, UserBoxIcon::kExclamation);
  // Renaming to the own name in another Latin case needs no search.
  const bool search = !existing || !NamesEqualNoCase(name, user.Name.Wide());
  if (search && env.nameTaken && env.nameTaken(name)) return fail(c::kName, 2838, err);
  // A new user never keeps the placeholders: left untouched, "1111111" and "2222222" differ and
  // the repeat check refuses them. Passwords are compared and stored untrimmed.
  const bool keepPassword = existing && v.password == kPasswPlaceholder && v.repeat == kRepeatPlaceholder;
  if (!keepPassword) {
    if (v.password.empty()) return fail(c::kPassword, 2840, err);
    if (v.repeat != v.password) return fail(c::kRepeat, 2841, err);
  }
  if (v.post) {
    // Without a checkUrl callback a ticked post flag is refused as an invalid URL.
    const auto url = env.checkUrl ? env.checkUrl(Trim(v.postUrl)) : DialUserEnv::Url::kInvalid;
    if (url == DialUserEnv::Url::kInvalid) return fail(c::kPostUrl, 34354, UserBoxIcon::kNone);
    if (url == DialUserEnv::Url::kOtherScheme) return fail(c::kPostUrl, 34353, UserBoxIcon::kNone);
  }
  // No check follows from here on; the record is changed only below this point.
  user.Name = name;
  user.Comment = Trim(v.comment);
  user.Phone = Trim(v.phone);
  user.EMail = Trim(v.email);
  user.SIPURL = Trim(v.sipUrl);
  user.POSTURL = Trim(v.postUrl);
  user.IDTelegram = *telegram;
  user.BegNotify = v.begin;
  user.EndNotify = v.end;
  if (!keepPassword) user.PassWd = v.password;
  std::uint32_t flags = user.Flags & ~kEditedBits;
  if (v.sms) flags |= kBitSms;
  if (v.mail) flags |= kBitMail;
  if (v.popup) flags |= kBitPopup;
  if (v.calls) flags |= kBitCalls;
  if (v.post) flags |= kBitPost;
  if (v.bot) flags |= kBitBot;
  for (int d = 0; d < 7; ++d)
    if (!v.days[static_cast<std::size_t>(d)]) flags |= 1u << (kFirstDayBit + d);
  if (v.noMaintenance) flags |= kBitNoMaintenance;
  if (v.refParams) flags |= Journal::UserA::kRefParams;
  user.Flags = flags;
  user.m_modified = true;
  if (existing)
    user.XMLSave();
  else if (env.createElement)
    env.createElement(user);
  return std::nullopt;
}

}  // namespace vexo
