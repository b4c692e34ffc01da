#pragma once
// The small structure editors' windows over their logic (console/config/StructEditors.h): one
// output, one extra input, the outputs list dialog, a dispatch point, a house, a lift group, a
// service key and one name. exec() gives QDialog::Accepted when the node was stored. The message
// boxes are Qt's unless the caller gives others. GUI thread only.
#include <memory>

#include "console/config/StructEditors.h"
#include "console/config/widgets/EditorDialog.h"

class CListOut;
class QPushButton;

// "Параметры выхода" (282): Enter, Escape and the close box all run the closing routine.
class CCustomOut final : public vexo::EditorDialog {
  Q_OBJECT
 public:
  CCustomOut(COutB& entry, CTabOutB& table, vexo::EntryEdit mode, vexo::DialogBoxes* boxes = nullptr,
             QWidget* parent = nullptr);

 private:
  vexo::CustomOutLogic m_logic;
};

// "Дополнительный вход" (278): as CCustomOut.
class CCustomSost final : public vexo::EditorDialog {
  Q_OBJECT
 public:
  CCustomSost(CStateB& entry, CTabStateB& table, vexo::EntryEdit mode, vexo::DialogBoxes* boxes = nullptr,
              QWidget* parent = nullptr);

 private:
  vexo::CustomSostLogic m_logic;
};

// "Параметры выходов" (281): the outputs list of a table with its add, change and delete buttons,
// captioned by the caller; "Выйти" closes it.
class CDialOut final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kList = 1278, kAdd = 1279, kChange = 1280, kDelete = 1281;

  CDialOut(CTabOutB& table, const QString& caption, vexo::IEntryEditors& editors, QWidget* parent = nullptr);
  CListOut& List() { return *m_list; }
  QPushButton* Button(int id) const;

 private:
  CListOut* m_list;
};

// "Параметры пульта" (163). New: the point is the dialog's until it is stored.
class EditPult final : public vexo::EditorDialog {
  Q_OBJECT
 public:
  EditPult(CPunctB& point, int consoleMode, vexo::DialogBoxes* boxes = nullptr, QWidget* parent = nullptr);
  EditPult(std::unique_ptr<CPunctB> point, int consoleMode, vexo::DialogBoxes* boxes = nullptr,
           QWidget* parent = nullptr);

 private:
  void Build();
  vexo::EditPultLogic m_logic;
};

// "Параметры дома" (233). New: the house is the dialog's until it is stored.
class EditHouse final : public vexo::EditorDialog {
  Q_OBJECT
 public:
  explicit EditHouse(CHomeB& house, vexo::DialogBoxes* boxes = nullptr, QWidget* parent = nullptr);
  EditHouse(std::unique_ptr<CHomeB> house, vexo::DialogBoxes* boxes = nullptr, QWidget* parent = nullptr);

 private:
  void Build();
  vexo::EditHouseLogic m_logic;
};

// "Параметры группы" (267). New: the group is the dialog's until it is stored.
class CEditGroup final : public vexo::EditorDialog {
  Q_OBJECT
 public:
  explicit CEditGroup(CGroupB& group, vexo::DialogBoxes* boxes = nullptr, QWidget* parent = nullptr);
  CEditGroup(std::unique_ptr<CGroupB> group, vexo::DialogBoxes* boxes = nullptr, QWidget* parent = nullptr);

 private:
  void Build();
  vexo::EditGroupLogic m_logic;
};

// "Параметры ключа" (222): "Сохранить", Enter and the close box store unasked; "Отменить" and
// Escape never store.
class CEditKey final : public vexo::EditorDialog {
  Q_OBJECT
 public:
  explicit CEditKey(CKeyB& key, vexo::DialogBoxes* boxes = nullptr, QWidget* parent = nullptr);

 private:
  vexo::EditKeyLogic m_logic;
};

// One name (139), captioned by the caller, who checks repeats.
class EditNode final : public vexo::EditorDialog {
  Q_OBJECT
 public:
  EditNode(const std::wstring& caption, const std::wstring& value, vexo::DialogBoxes* boxes = nullptr,
           QWidget* parent = nullptr);
  const std::wstring& Value() const { return m_logic.Value(); }

 private:
  vexo::EditNodeLogic m_logic;
};
