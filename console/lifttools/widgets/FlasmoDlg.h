#pragma once
// The firmware pages of a lift's unit (template 4102): the loader's row and the rows of pages 1
// to 8, each with its active-page flag, length, hardware and software parts, descriptor and
// action button, the status box and "Обновить", over FlasmoLogic. The engines' workers only post
// to the window; the close cancels every running row while the window's messages keep flowing.
// GUI thread; a failed subscription raises from the constructor (the dialog is then not made).
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/lifttools/tooldlg/FlasmoLogic.h"
#include "console/lifttools/widgets/DrivButtons.h"
#include "console/lifttools/widgets/ToolDialog.h"

class QLineEdit;
class QPushButton;
class QTextEdit;
class CLift;

namespace vexo::tooldlg {

class CFlasmoDlg : public CToolDialog, private FlasmoLogic::IHost {
 public:
  struct Parts {
    IToolDialogHost* host = nullptr;
    LinkClock* clock = nullptr;                         // none: the system's
    FlasmoLogic::Send send;                             // none: the lift's slot
    FlasmoLogic::MayChange mayChange;                   // rights 2 or 17 on the lift
    std::function<void(const std::wstring&)> log;       // the main log
    std::function<bool(const std::wstring&)> ask;       // none: a Yes/No box
    std::function<void(const std::wstring&)> info;      // none: a box with the information icon
    std::function<void(const std::wstring&)> errorBox;  // none: a box with the error icon
    // The open-file dialog: title, folder and filter; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(
        const std::wstring& title, const std::filesystem::path& folder, const std::wstring& filter)>
        choose;
    // The page menu at the button: 4102, 4103 or 0 for none; none given: a pop-up menu.
    std::function<int(int page)> menu;
    std::filesystem::path folder;  // none: "BIN" under the program folder
  };
  CFlasmoDlg(CLift& lift, ToolRegistry& registry, Parts parts, QWidget* parent = nullptr);
  ~CFlasmoDlg() override;

  FlasmoLogic& Logic() { return *m_logic; }
  struct RowControls {
    drivlift::CFlagOutFlasmo* flag = nullptr;
    QLineEdit *length = nullptr, *hardware = nullptr, *software = nullptr, *text = nullptr;
    QPushButton* button = nullptr;
  };
  const RowControls& Controls(int page) const { return m_rowControls.at(static_cast<std::size_t>(page)); }
  QTextEdit* StatusBox() const { return m_status; }
  QPushButton* RefreshButton() const { return m_refresh; }

  void OnPageButton(int page);
  void OnMenuCommand(int command);

 protected:
  void OnUnitAnswers() override;
  void OnSlotPause(bool paused, std::intptr_t slot) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // IHost
  void RowChanged(int page) override;
  void ErrorChanged() override;
  void CaptionChanged() override;
  void Report(const std::wstring& text, std::span<const std::uint8_t> bytes) override;
  void Log(const std::wstring& line) override;
  void Pump() override;

  void ShowRow(int page);
  void Activate(int page);
  void ChooseAndLoad(int page);
  bool Ask(const std::wstring& question);
  void Info(const std::wstring& text);

  CLift& m_lift;
  Parts m_parts;
  std::unique_ptr<LinkClock> m_ownClock;
  std::unique_ptr<FlasmoLogic> m_logic;
  std::array<RowControls, FlasmoLogic::kRows> m_rowControls;
  QTextEdit* m_status = nullptr;
  QPushButton* m_refresh = nullptr;
  int m_menuPage = 0;
};

}  // namespace vexo::tooldlg
