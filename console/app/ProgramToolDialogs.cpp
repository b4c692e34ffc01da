/*
 * Opens the tool windows on a lift and keeps weak pointers to them in m_open, so they can be
 * closed together. An opening first drops the pointers of windows already gone, then builds the
 * dialog with this object as its host. A constructor that throws ErrorXML leaves nothing in the
 * list, and its text goes to the shell. Rights reach the dialogs as callbacks they can ask later,
 * or as a key owner for the keypad and the station terminal.
 */
#include "console/app/ProgramToolDialogs.h"

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/lifttools/widgets/FlasmoDlg.h"
#include "console/lifttools/widgets/KontrixDlg.h"
#include "console/lifttools/widgets/RamzelDlg.h"
#include "console/lifttools/widgets/ServikDlg.h"
#include "console/lifttools/widgets/SonvelDlg.h"
#include "console/lifttools/widgets/SvetraDlg.h"
#include "console/model/Lift.h"
#include "console/model/UserRights.h"
#include "console/shell/AppServices.h"

void ProgramToolDialogs::OpenInputsCheck(CLift& lift) {
  std::erase_if(m_open, [](const auto& d) { return d.isNull(); });
  vexo::tooldlg::CKontrixDlg::Parts parts;
  parts.host = this;
  try {
    // A window of its own: the lift control window that opens it is modal to the main window.
    auto* dialog = new vexo::tooldlg::CKontrixDlg(lift, m_registry, parts);
    m_open.emplace_back(dialog);
    dialog->show();
  } catch (const ErrorXML& e) {
    if (vexo::ConsoleShell* shell = m_services.Parts().shell) shell->PutErr(e.Text(), e.Code(), true);
  }
}

// Serves the dialogs whose parts the caller has filled. The dialog enters m_open before it is
// shown, so CloseAll can already reach it while show runs.
template <class Dialog, class Parts>
void ProgramToolDialogs::Show(CLift& lift, Parts parts) {
  std::erase_if(m_open, [](const auto& d) { return d.isNull(); });
  parts.host = this;
  try {
    auto* dialog = new Dialog(lift, m_registry, std::move(parts));
    m_open.emplace_back(dialog);
    dialog->show();
  } catch (const ErrorXML& e) {
    if (vexo::ConsoleShell* shell = m_services.Parts().shell) shell->PutErr(e.Text(), e.Code(), true);
  }
}

std::function<void(const std::wstring&)> ProgramToolDialogs::MainLog() {
  // The shell is fetched again for each line, so the callback keeps no pointer to it; it does keep
  // this object, which must outlive the dialog.
  return [this](const std::wstring& line) {
    if (vexo::ConsoleShell* shell = m_services.Parts().shell) shell->Put(line);
  };
}

void ProgramToolDialogs::OpenNvramTransfer(CLift& lift, const CUserRights* rights) {
  vexo::tooldlg::CRamzelDlg::Parts parts;
  // Evaluated when the dialog asks, not at opening: the lift and the rights must stay alive as
  // long as the dialog. Null rights answer no.
  parts.mayLoad = [&lift, rights] { return rights && rights->HasAnyRight({2, 19}, lift.Access); };
  parts.log = MainLog();
  Show<vexo::tooldlg::CRamzelDlg>(lift, std::move(parts));
}

void ProgramToolDialogs::OpenFirmware(CLift& lift, const CUserRights* rights) {
  vexo::tooldlg::CFlasmoDlg::Parts parts;
  parts.mayChange = [&lift, rights] { return rights && rights->HasAnyRight({2, 17}, lift.Access); };
  parts.log = MainLog();
  Show<vexo::tooldlg::CFlasmoDlg>(lift, std::move(parts));
}

void ProgramToolDialogs::OpenQualityTest(CLift& lift, const CUserRights* rights) {
  vexo::tooldlg::CSonvelDlg::Parts parts;
  parts.mayTune = [&lift, rights] { return rights && rights->HasAnyRight({2, 13}, lift.Access); };
  parts.log = MainLog();
  Show<vexo::tooldlg::CSonvelDlg>(lift, std::move(parts));
}

template <class Dialog>
void ProgramToolDialogs::OpenOnUnit(CLift& lift) {
  vexo::tooldlg::UnitToolParts parts;
  if (m_rights) parts.rights = std::make_shared<vexo::views::RightsKeyOwner>(*m_rights, lift.Access);
  Show<Dialog>(lift, std::move(parts));
}

// Unlike Show, this makes no call to show the dialog but hands it to the caller, or null after a
// failure.
vexo::IPanora* ProgramToolDialogs::OpenPanora(CLift& lift, bool extended, bool maximised) {
  std::erase_if(m_open, [](const auto& d) { return d.isNull(); });
  vexo::tooldlg::CPanoraDlg::Parts parts;
  parts.host = this;
  parts.extended = extended;
  parts.fullWindows = maximised || m_services.Settings().fullWindowsDinamics;
  parts.closed = [this](vexo::IPanora* panel) { m_services.ClosePanora(panel); };
  parts.openLift = [this](CLift& target) { m_services.RunDrivLift(target); };
  parts.log = [this](const std::wstring& text) {
    if (vexo::ConsoleShell* shell = m_services.Parts().shell) shell->PutErr(text, 0, false);
  };
  // Runs last, so the program can replace the values set above.
  if (panoraParts) panoraParts(parts);
  try {
    auto* dialog = new vexo::tooldlg::CPanoraDlg(lift, m_registry, std::move(parts));
    m_open.emplace_back(dialog);
    return dialog;
  } catch (const ErrorXML& e) {
    if (vexo::ConsoleShell* shell = m_services.Parts().shell) shell->PutErr(e.Text(), e.Code(), true);
  }
  return nullptr;
}

void ProgramToolDialogs::OpenKeypad(CLift& lift) { OpenOnUnit<vexo::tooldlg::CServikDlg>(lift); }

void ProgramToolDialogs::OpenStationTerminal(CLift& lift) { OpenOnUnit<vexo::tooldlg::CSvetraDlg>(lift); }

void ProgramToolDialogs::PostAll(std::uint32_t message, CSlot* slot) {
  // The slot's address travels as an integer, so the slot must still exist when the dialogs handle
  // the message.
  m_registry.PostAll(message, 0, reinterpret_cast<std::intptr_t>(slot));
}

void ProgramToolDialogs::CloseAll() {
  // A window already destroyed gives null here, and deleting null does nothing.
  for (const auto& dialog : m_open) delete dialog.data();
  m_open.clear();
}

void ProgramToolDialogs::ToolDialogGone() { m_services.ToolDialogGone(); }
