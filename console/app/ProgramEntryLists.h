#pragma once
// The program's openers of the extra inputs list and the service keys list. The one-entry
// editors are not in the console yet: until they are, every editor the lists open answers
// Cancel, so the lists show, sort and delete but add or change nothing. GUI thread only.
#include <QString>

#include "console/config/widgets/EntryLists.h"

class CTabKeyB;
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
// Changes only in the configuration console's mode.
void OpenServiceKeys(CTabKeyB& table, int mode, QWidget* parent);

}  // namespace program
