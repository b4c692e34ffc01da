#pragma once
// The NVRAM transfer of a lift's unit (template 3102): the check as it opens, then "Сохранить
// NVRAM в файл" and "Загрузить NVRAM из файла", each the cancel button of its own transfer, over
// RamzelLogic. The worker's captions, questions and boxes come to the GUI thread; the close waits
// for the worker while the window's messages keep flowing. GUI thread; a failed subscription
// raises from the constructor (the dialog is then not made).
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/lifttools/tooldlg/RamzelLogic.h"
#include "console/lifttools/widgets/ToolDialog.h"

class QPushButton;
class CLift;

namespace vexo::tooldlg {

class CRamzelDlg : public CToolDialog, private RamzelLogic::IHost {
 public:
  struct Parts {
    IToolDialogHost* host = nullptr;
    LinkClock* clock = nullptr;                         // none: the system's
    RamzelLogic::Send send;                             // none: the lift's slot
    std::function<bool()> mayLoad;                      // rights 2 or 19 on the lift
    std::function<bool(const std::wstring&)> ask;       // none: a Yes/No box
    std::function<void(const std::wstring&)> errorBox;  // none: a box with the error icon
    std::function<void(const std::wstring&)> log;       // the main log
    // The file dialogs: title, folder, proposed name and filter; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(
        const std::wstring& title, const std::filesystem::path& start, const std::wstring& filter, bool save)>
        choose;
    std::filesystem::path folder;  // none: "NVRAM" under the program folder
  };
  CRamzelDlg(CLift& lift, ToolRegistry& registry, Parts parts, QWidget* parent = nullptr);
  ~CRamzelDlg() override;

  RamzelLogic& Logic() { return *m_logic; }
  QPushButton* SaveButton() const { return m_save; }
  QPushButton* LoadButton() const { return m_load; }

  void OnSave();
  void OnLoad();

 protected:
  void OnUnitAnswers() override;
  void OnSlotPause(bool paused, std::intptr_t slot) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // IHost, on the worker.
  void Progress(const std::wstring& text) override;
  bool Ask(const std::wstring& question) override;
  void Error(const std::wstring& text) override;
  void Log(const std::wstring& line) override;
  void Ended(RamzelLogic::Action action, bool ok, bool cancelled) override;

  void Transfer(RamzelLogic::Action action, QPushButton* cancel, QPushButton* other);
  void Idle();
  void StopWorker();
  std::filesystem::path Folder() const;

  CLift& m_lift;
  Parts m_parts;
  std::unique_ptr<LinkClock> m_ownClock;
  std::unique_ptr<RamzelLogic> m_logic;
  QPushButton* m_save = nullptr;
  QPushButton* m_load = nullptr;
};

}  // namespace vexo::tooldlg
