#pragma once
// The run of the program Melvik: the Qt application in Russian, the start-up, the road to the unit
// from the switches or the connection dialog, the main dialog and the end. Ctrl+C or a stop
// request closes the main dialog as its exit does. VEXO_SCREENSHOT names a PNG file that gets a
// picture of the main dialog once its pages, or an error page, are shown.
namespace vexo::nvram {

int RunMelvik(int argc, char** argv);

}  // namespace vexo::nvram
