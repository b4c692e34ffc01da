#include "console/app/ProgramDrivLift.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "console/lifttools/widgets/DrivLiftDialog.h"
#include "console/model/EventTexts.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/model/UserRights.h"

namespace program {

namespace dl = vexo::drivlift;

namespace {

constexpr std::uint32_t kDataChanged = 32770, kDataSame = 32771, kVoiceFailed = 32779;

class DrivLiftWindow final : public vexo::IDrivLift,
                             public dl::IDrivServer,
                             public dl::IDrivConsole,
                             public dl::IStateSource {
 public:
  DrivLiftWindow(CLift& lift, const DrivLiftParts& parts) : m_lift(&lift), m_parts(parts), m_id(lift.IdDB) {
    FillEventTexts(m_texts);
  }

  // vexo::IDrivLift
  int Run() override {
    const CUserRights rights(m_parts.root->m_serverState);
    const dl::DrivRights drivRights([rights](int code) { return rights.Mask(code); }, m_lift->Access);
    dl::DrivSettings settings;
    settings.typ = m_lift->Typ;
    settings.unitType = m_lift->Type;
    settings.onLift = m_parts.root->OnLift;
    settings.timeGGS = m_parts.root->TimeGGS;
    settings.timeDriv = m_parts.root->TimeDriv;
    dl::DrivLiftDialog dialog(View(), settings, drivRights, *this, *this, this, m_parts.parent);
    if (m_parts.openInfo)
      dialog.Info().SetOpener([this, &dialog](QPoint at) -> QWidget* {
        return m_lift ? m_parts.openInfo(at, *m_lift, &dialog) : nullptr;
      });
    m_dialog = &dialog;
    const int result = dialog.exec();
    m_dialog = nullptr;
    return result;
  }
  CLift* GetLift() const override { return m_lift; }
  void ClearLift() override { m_lift = nullptr; }
  void OnInfoLiftClosed() override {
    if (m_dialog) m_dialog->OnInfoLiftClosed();
  }
  void Post(std::uint32_t message, std::uintptr_t) override {
    QPointer<dl::DrivLiftDialog> dialog = m_dialog.data();
    if (!dialog) return;
    QMetaObject::invokeMethod(
        dialog,
        [this, dialog, message] {
          if (!dialog || !m_lift) return;
          if (message == kDataChanged || message == kDataSame)
            dialog->ShowData(View());
          else if (message == kVoiceFailed)
            dialog->Session().OnVoiceFailed();
        },
        Qt::QueuedConnection);
  }

  // dl::IDrivServer
  bool OnGGS(std::uint32_t target) override { return m_parts.root->OnGGS(m_id, target); }
  bool OffGGS() override { return m_parts.root->OffGGS(m_id); }
  bool SubscripDial(std::uint32_t on) override { return m_parts.root->SubscripDial(m_id, on); }
  bool MngOutput(std::uint8_t value, std::span<const std::uint8_t> data) override {
    return m_parts.root->MngOutput(m_id, value, data);
  }
  bool TestGGS() override { return m_parts.root->TestGGS(m_id); }
  bool GradOff() override {
    const CUserRights rights(m_parts.root->m_serverState);
    return m_lift && m_lift->GradOff(*m_parts.root, rights);
  }
  bool PostponeMaintenance() override { return m_lift && m_lift->PostponeMaintenance(*m_parts.root); }
  bool CleanErr() override { return m_lift && m_lift->CleanErr(*m_parts.root); }

  // dl::IDrivConsole
  void Journal(std::uint32_t code, const std::wstring& text, int kind) override {
    if (m_parts.journal)
      m_parts.journal(static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(m_id), code, text);
  }
  std::wstring EventText(std::uint32_t code) const override {
    return code < m_texts.size() ? m_texts[code] : std::wstring();
  }
  bool AskPassword(int mode) override { return m_parts.askPassword && m_parts.askPassword(mode); }
  bool AskYesNo(const std::wstring& text) override { return m_parts.askYesNo && m_parts.askYesNo(text); }
  void Inform(const std::wstring& text) override {
    QMessageBox::information(m_dialog, QString(), QString::fromStdWString(text));
  }
  std::optional<std::wstring> AskReason() override { return std::nullopt; }
  void PlaySound(int) override { QApplication::beep(); }
  void Beep() override { QApplication::beep(); }
  void VoiceStart() override {}
  void VoiceStop() override {}
  void SetVoiceIdle(bool) override {}

  // dl::IStateSource (the update list's worker)
  void OpenScanState() override { m_parts.root->OpenScanState(m_id); }
  bool NextState(std::uint32_t& code, std::wstring& text) override {
    std::uint32_t second = 0;
    return m_parts.root->NextState(m_id, code, text, second);
  }
  bool StateCar(std::wstring& text, vexo::OleDate& mainDrive, vexo::OleDate& doorDrive) override {
    return m_parts.root->StateCar(m_id, text, mainDrive, doorDrive);
  }
  bool GetStatusGroup(std::uint32_t& mask) override { return m_parts.root->GetStatusGroup(m_id, mask); }

 private:
  dl::DrivLiftView View() const {
    dl::DrivLiftView view;
    view.caption = m_lift->GetDisplayName2() + m_lift->GetIdText() + L" - " + m_lift->GetStateText();
    view.sensors.unitType = m_lift->Type;
    view.sensors.faults = m_lift->m_faults;
    view.lastState = m_lift->LastEventTime();
    view.versionText = m_lift->GetVersionText();
    view.hasVideoPhone = !m_lift->Refs().VideoPhone.empty();
    view.hasFault = m_lift->GetAlarmKind() != 0;
    return view;
  }

  CLift* m_lift;
  DrivLiftParts m_parts;
  std::int32_t m_id;
  EventTextTable m_texts;
  QPointer<dl::DrivLiftDialog> m_dialog;
};

}  // namespace

std::unique_ptr<vexo::IDrivLift> MakeDrivLift(CLift& lift, const DrivLiftParts& parts) {
  if (!parts.root) return nullptr;
  return std::make_unique<DrivLiftWindow>(lift, parts);
}

}  // namespace program
