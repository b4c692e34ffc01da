#pragma once
// Saving the operator's arrangement as a named profile on the dispatch server, without the
// dialog's window: the check of the name, the profile text made from the console's structure
// document (dispatch points and their groups with the lift references, the root's attributes
// under the profile's name; no streets, houses, lifts or tables) and the hand-over to the server.
// The working tree is only read. GUI thread, which owns the tree.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/config/DialogExchange.h"

class CRootB;

namespace vexo {

inline constexpr std::size_t kMaxProfileName = 32;

// The type list's indexes and what the server is told.
enum : int { kProfilePersonal = 0, kProfileShared = 1 };
std::wstring ProfileTypeText(int index);  // "1" personal, "4" shared

// The profile text. ErrorXML 41087 when a document's text cannot be taken (the working root
// without a document); the temporary tree is released on every path.
std::wstring MakeProfileText(CRootB& working, const std::wstring& name);

// What the dialog's OK needs of the console.
struct SaveProfileEnv {
  CRootB* working = nullptr;
  // CRoot::SaveProfile: (type text, profile text) → the server took it. It reports its own failures.
  std::function<bool(const std::wstring&, const std::wstring&)> save;
  std::function<void(const std::wstring&)> log;                 // the main log
  std::function<void(const std::wstring&, bool, int)> infoMsg;  // text, red, seconds
};

// The dialog's OK after the exchange: true when the dialog closes. An empty name shows 34186;
// a success logs and shows 34185 for 2 seconds. ErrorXML from the profile text passes through.
bool SaveProfileOk(const std::wstring& name, int type, const SaveProfileEnv& env, DialogBoxes& boxes);

}  // namespace vexo
