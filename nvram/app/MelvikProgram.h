#pragma once
// The run of the program Melvik: the Qt application in Russian, the start-up, the road to the unit
// from the switches or the connection dialog, the main dialog and the end. Ctrl+C or a stop
// request closes the main dialog as its exit does. VEXO_SCREENSHOT names a PNG file that gets a
// picture of the main dialog once its pages, or an error page, are shown.
#include <memory>

#include "nvram/MelvikLink.h"

namespace vexo::nvram {

// The roads this build has.
std::unique_ptr<IMelvikRoads> MelvikRoads();

int RunMelvik(int argc, char** argv, IMelvikRoads& roads);

}  // namespace vexo::nvram
