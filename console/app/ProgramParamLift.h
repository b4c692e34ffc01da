#pragma once
// The program's openers of a lift's additional parameters (34320), with the reference data's last
// values kept for the run of the console, and of the user event's name (32800). GUI thread only.
#include <functional>

class CLift;
class CRoot;
class QWidget;

namespace vexo {
struct ParamReferMemory;
}

namespace program {

// The last values every sheet of this run offers.
vexo::ParamReferMemory& ReferLastValues();
// Modal. referSaved: a saved reference page leaves the lifts' parameters for the server.
void OpenParamLift(CLift& lift, CRoot& root, const std::function<void()>& referSaved, QWidget* parent);
void OpenUserEventName(CRoot& root, QWidget* parent);

}  // namespace program
