#pragma once
// The program's lift control window: the drivlift window over the root's server operations, the
// lift's run-time records, the user's rights, the journal and the password entry. GUI thread.
#include <QPixmap>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/shell/ShellPorts.h"

class CLift;
class CRoot;
class QWidget;
class QPoint;

namespace program {

struct DrivLiftParts {
  CRoot* root = nullptr;
  // An operator event of the lift: kind, lift, code and text.
  std::function<void(std::uint32_t kind, std::uint32_t idLift, std::uint32_t code, const std::wstring& text)>
      journal;
  std::function<bool(int mode)> askPassword;
  std::function<bool(const std::wstring&)> askYesNo;
  QWidget* parent = nullptr;

  // The console's voice device: started for the lift (may throw ErrorXML), stopped; none without
  // a voice device.
  std::function<void(std::uint32_t lift)> voiceStart;
  std::function<void()> voiceStop;
  // The console-wide voice-idle flag and talk direction (80 listen, 95 talk), the push-to-talk
  // hint of the current direction.
  std::function<void(bool)> setVoiceIdle;
  std::function<void(std::int32_t)> setTalkDirection;
  std::function<std::wstring()> talkHint;
  // A built-in sound, played without waiting for it; an error to log and show.
  std::function<void(int)> playSound;
  std::function<void(const std::wstring&)> reportError;
  std::function<void(const std::wstring&)> logLine;  // the main log
  // The reason of a voice link, asked with the dialog's corner at the point; none when cancelled.
  std::function<std::optional<std::wstring>(QPoint)> askReason;
  // The lift menus' commands the window opens for its lift.
  std::function<bool(int)> canOpen;
  std::function<void(int, CLift&)> open;
  // Every view redraws the lift; whether the console's lift filter lets the lift through.
  std::function<void(CLift&)> redraw;
  std::function<bool(const CLift&)> passesFilter;
  // The console options of the window.
  bool remoteLink = false;
  bool serialVoice = false;
  bool directTalk = false;
  bool askReasonOption = false;
  bool fixedReaction = false;
  bool openVideo = false;
  bool serviceRequest = false;
  int talkKey = 162;
  bool enlarged = false;
  // A picture of the console's icon resources at the size.
  std::function<QPixmap(std::int32_t resource, int size)> picture;
  // The console setting "ShortDial" that chooses the form of the next opening.
  std::function<void(bool on)> setShortForm;
  // The lift's reference data beside the window (button 1047); none: the button does nothing.
  std::function<QWidget*(QPoint topLeft, CLift& lift, QWidget* owner)> openInfo;
};

std::unique_ptr<vexo::IDrivLift> MakeDrivLift(CLift& lift, const DrivLiftParts& parts);

}  // namespace program
