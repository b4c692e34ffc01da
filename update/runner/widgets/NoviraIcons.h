#pragma once
// Novira's pictures, drawn rather than shipped: the tray's idle (310), working (311) and error
// (312) icons, the application icon (128) and the updates tree's newest update (326), older
// update (328) and file (317). GUI thread.
#include <QIcon>

namespace vexo::novira {

QIcon NoviraIcon(int id);

}  // namespace vexo::novira
