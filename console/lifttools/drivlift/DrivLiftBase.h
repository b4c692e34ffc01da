#pragma once
// What both forms of the lift control window offer the lift's reference data window: it tells
// the open form that it is gone, so that the form's next press of its button opens a new one.
// GUI thread, under the console's lift window lock.

namespace vexo::drivlift {

class DrivLiftBase {
 public:
  virtual ~DrivLiftBase() = default;
  virtual void OnInfoLiftClosed() = 0;
};

}  // namespace vexo::drivlift
