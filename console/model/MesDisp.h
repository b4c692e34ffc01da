#pragma once
// The server's state of every lift, as the remote link's refresh fetches it, applied to the lifts
// of the tree: fault bits, alarm kind and picture, device type, model, mode and state bits,
// firmware version and service bytes; lifts found in alarm join the alarm list.
//
// GUI thread only (it writes lifts and the alarm list). The text is outside input: a text that
// is not XML changes no lift; an unknown lift is logged and skipped; a bad attribute ends the
// walk with the error in the log, the lifts before it keeping their new values.
#include <cstdint>
#include <string_view>

#include "console/model/RemoteConsole.h"

class CRoot;
class CLift;

class CMesDisp {
 public:
  static void ttdGetStatus(CRoot& root, std::wstring_view text, const vexo::RemoteLinkEnv& env);
};
