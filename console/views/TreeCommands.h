#pragma once
// The address tree's structure commands: its typed menus, the insert, change, delete and move of
// points, streets, houses and lifts, the group and control switches of all lifts of a node, the
// coordinates from the clipboard, the smooth shut-down, the map and the lift tools, and the
// import of the earlier console's structure. It edits the working root and keeps the tree's items
// in step; the dialogs, boxes and server calls go through the ports. GUI thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "console/views/Editors.h"
#include "console/views/TreeCommandsLogic.h"
#include "console/views/UserDialogs.h"
#include "console/views/ViewHost.h"

class CHome;
class CLift;
class CNodeB;
class CNodeTreeB;
class CPunct;
class CRoot;
class CStreet;
class CUserRights;
class CViewTree;

namespace vexo {

// What the commands ask of the program besides the editors and the users part.
class ITreeProgram {
 public:
  virtual ~ITreeProgram() = default;
  // Boxes: the stop icon, the information icon, a plain one; a Yes/No question.
  virtual void Stop(const std::wstring& text) = 0;
  virtual void Info(const std::wstring& text) = 0;
  virtual void Plain(const std::wstring& text) = 0;
  virtual bool AskYesNo(const std::wstring& text) = 0;
  // The error text with its code to the main log and in a box.
  virtual void PutErr(const std::wstring& text, std::uint32_t code) = 0;
  virtual void RelayoutViews() = 0;
  virtual void OnChangeLiftView(std::int32_t from, std::int32_t to) = 0;
  virtual void RedrawTitleTabs() = 0;
  virtual void RepaintGroupView() = 0;
  virtual void OpenMap(double latitude, double longitude) = 0;
  // The clipboard's text; none when it has none or cannot be read (the reason is logged and
  // shown by the port).
  virtual std::optional<std::wstring> ClipboardText() = 0;
  // The structure file of the earlier console; none on cancel.
  virtual std::optional<std::filesystem::path> ChooseImportFile() = 0;
  // A root of its own for the file, which never connects; its destruction leaves the working
  // structure alone.
  virtual std::unique_ptr<CRoot> TemporaryRoot() = 0;
  // The smooth shut-down of one lift at the server, and the operator event after it.
  virtual void GradOff(CLift& lift) = 0;
  virtual void SendEvent(std::uint32_t code, const std::wstring& text) = 0;
  virtual const CUserRights* Rights() const = 0;
  // The console option that offers the extra lift parameters in settings mode.
  virtual bool OptionParamLift() const = 0;
  virtual bool CanReachUnit(const CLift& lift) const = 0;
};

class TreeCommands final : public ITreeCommands {
 public:
  // The thread message that re-lays out every lift view.
  static constexpr std::uint32_t kMsgRelayoutAll = 32796;
  // The operator event of a smooth shut-down.
  static constexpr std::uint32_t kEventShutdown = 36;

  struct Parts {
    CRoot* root = nullptr;
    IViewHost* host = nullptr;
    ILiftTools* tools = nullptr;
    IMenuRunner* menus = nullptr;
    IEditors* editors = nullptr;
    IUserDialogs* users = nullptr;
    ITreeProgram* program = nullptr;
  };
  explicit TreeCommands(Parts parts) : m_parts(parts) {}

  // The tree the commands work on; none until it is open (the commands then do nothing).
  void Attach(CViewTree* tree) { m_tree = tree; }
  CViewTree* Tree() const { return m_tree; }

  // vexo::ITreeCommands
  void Command(int command) override;
  void ShowNodeMenu(CNodeB& node, int mode, QPoint screen) override;
  void MoveStreet(CStreet& street, CNodeB& point) override;
  void MoveHome(CHome& home, CStreet& street) override;
  void MoveLift(CLift& lift, CHome& home) override;

  // The import of the earlier console's structure (2912).
  void OnInsertKorvaneStruct();

 private:
  void RunMenu(const std::vector<tree::MenuItem>& items, QPoint screen);
  CNodeB* Selected(std::int32_t type) const;
  CNodeB* MenuNode() const;  // the menu's point, else street, else house
  void InsertPunct();
  void InsertNode();
  void InsertLift(std::uint32_t access);
  void ChangeNode();
  void ChangeLift(bool show);
  void DeleteNode();
  void ArmMove(int command);
  void MoveNode(CNodeTreeB& node, CNodeTreeB& target, const std::wstring& question);
  void Ungroup();
  void Shutdown(std::int32_t type);
  void Groups(bool include);
  void Membership();
  void Control(bool include);
  void Coordinates();
  void ShowMap();
  void SubnetUM();
  void HomeDynamics();
  void ToggleSelected();
  // The current point's numbered-lifts flag again, and its view kind's change since `before`.
  void AfterLiftsChanged(std::int32_t before);
  std::int32_t CurrentKind() const;
  void ForgetNode(const CNodeB* node);

  Parts m_parts;
  CViewTree* m_tree = nullptr;
};

}  // namespace vexo
