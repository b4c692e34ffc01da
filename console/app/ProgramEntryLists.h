#pragma once
// The program's openers of the outputs, extra inputs and service keys lists, with the one-entry
// editors that the lists open. GUI thread only.
#include <QString>

#include "console/config/widgets/EntryLists.h"

class CTabKeyB;
class CTabOutB;
class CTabStateB;
class QWidget;

namespace vexo {
class IEntryEditors;
}

namespace program {

vexo::IEntryEditors& EntryEditors();
// Modal; plain marks where the console's fonts lack the check mark.
void OpenExtraInputs(CTabStateB& table, const QString& title, const CListSostCustom::Pictures& pictures,
                     bool plainMarks, QWidget* parent);
// The outputs dialog, captioned with the title.
void OpenOutputs(CTabOutB& table, const QString& title, QWidget* parent);
// Changes only in the configuration console's mode.
void OpenServiceKeys(CTabKeyB& table, int mode, QWidget* parent);

}  // namespace program
