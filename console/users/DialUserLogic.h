#pragma once
// The user record editor without its window: the values its controls hold, their fill from a
// record, the checks of a save and the store into the record. The password boxes never show the
// stored password: they start with placeholders, and while both still hold them an existing
// user's password is kept. GUI thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/users/UserBoxes.h"
#include "platform/time/OleDate.h"

class CUserDisp;

namespace vexo {

inline constexpr wchar_t kPasswPlaceholder[] = L"1111111";
inline constexpr wchar_t kRepeatPlaceholder[] = L"2222222";

struct DialUserValues {
  std::wstring name;
  std::wstring password = kPasswPlaceholder;
  std::wstring repeat = kRepeatPlaceholder;
  std::wstring comment, phone, email, sipUrl, postUrl, telegram;
  bool sms = false, mail = false, popup = false, calls = false, post = false, bot = false;
  std::array<bool, 7> days{};  // Monday first; checked = alerts allowed
  bool noMaintenance = false;
  bool refParams = false;
  OleDate begin, end;
};

// Control numbers, for the focus of a failed check.
namespace dialuser {
inline constexpr int kName = 2011, kPassword = 2040, kRepeat = 2042, kComment = 1043, kPhone = 1008,
                     kSms = 1066, kEMail = 1026, kMail = 1067, kPopup = 1068, kSipUrl = 1094, kCalls = 1108,
                     kPostUrl = 1124, kPost = 1126, kTelegram = 1130, kBot = 1129, kBegin = 1041, kEnd = 1042,
                     kMonday = 1044, kNoMaintenance = 1051, kRefParams = 1109;
}

// What the save needs besides the record.
struct DialUserEnv {
  // Another user of the table with that name (the table's name rule).
  std::function<bool(const std::wstring&)> nameTaken;
  // Whether the text parses as a URL, and as one of http or https.
  enum class Url { kInvalid, kOtherScheme, kHttp };
  std::function<Url(const std::wstring&)> checkUrl;
  // A new user's element under the users table's; may throw ErrorXML.
  std::function<void(CUserDisp&)> createElement;
  UserBoxes* boxes = nullptr;
};

DialUserValues DialUserFill(const CUserDisp& user);

// The checks of a save in the dialog's order; the control of the first failure (after its
// message), none when the record was stored (modified flag set, element written or created).
std::optional<int> DialUserStore(const DialUserValues& values, CUserDisp& user, bool existing,
                                 const DialUserEnv& env);

}  // namespace vexo
