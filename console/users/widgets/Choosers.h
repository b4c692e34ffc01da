#pragma once
// The six small choosers of the users administration: groups to grant, a lift's group
// membership, rights to grant, users to give access to a group, a default profile and a source
// user. Each leaves its choice for the caller after the result 1; Cancel ends with 2. GUI thread.
#include <QDialog>
#include <cstdint>
#include <string>

#include "console/users/Choosers.h"
#include "console/users/UserBoxes.h"

class CTabUserDisp;
class CUserDisp;
class QComboBox;
class QTreeWidget;
class QPushButton;

namespace vexo::choose {

// A note, a tree of check boxes whose root items are the choices, OK and Cancel.
class CheckChooser : public QDialog {
  Q_OBJECT
 public:
  QTreeWidget* Tree() const { return m_tree; }
  virtual void OnOK() = 0;

 protected:
  CheckChooser(const wchar_t* name, const std::wstring& caption, const std::wstring& note,
               const std::wstring& ok, int treeId, QWidget* parent);
  void AddChoice(const std::wstring& text, quintptr data, bool checked = false);
  // The item data of the checked root items, from the first.
  std::vector<quintptr> Checked() const;
  void reject() override { done(2); }

 private:
  QTreeWidget* m_tree;
};

class CDialAddGroup final : public CheckChooser {
  Q_OBJECT
 public:
  // An empty caption keeps "Добавить доступ к группам лифтов".
  CDialAddGroup(const CTabUserDisp& table, std::uint32_t granted, const std::wstring& caption,
                UserBoxes& boxes, QWidget* parent = nullptr);
  void OnOK() override;
  std::uint32_t m_result = 0;

 private:
  UserBoxes& m_boxes;
};

class CDialMemberGroup final : public CheckChooser {
  Q_OBJECT
 public:
  CDialMemberGroup(const CTabUserDisp& table, std::uint32_t membership, QWidget* parent = nullptr);
  void OnOK() override;
  std::uint32_t m_result = 0;
};

class CDialAddRight final : public CheckChooser {
  Q_OBJECT
 public:
  CDialAddRight(std::uint32_t groupMask, const Masks& masks, UserBoxes& boxes, QWidget* parent = nullptr);
  void OnOK() override;
  Masks m_result{};

 private:
  std::uint32_t m_groupMask;
  UserBoxes& m_boxes;
};

class CDialAddUsers final : public CheckChooser {
  Q_OBJECT
 public:
  CDialAddUsers(const CTabUserDisp& table, int groupNumber, QWidget* parent = nullptr);
  void OnOK() override;

 private:
  int m_number;
};

// A sorted drop-down list, "Продолжить" and Cancel.
class ListChooser : public QDialog {
  Q_OBJECT
 public:
  QComboBox* List() const { return m_list; }
  virtual void OnOK() = 0;

 protected:
  ListChooser(const wchar_t* name, const std::wstring& caption, QWidget* parent);
  void reject() override { done(2); }
  QComboBox* m_list;
};

class CDialSelDefaultProfil final : public ListChooser {
  Q_OBJECT
 public:
  CDialSelDefaultProfil(const CTabUserDisp& table, const CUserDisp& user, UserBoxes& boxes,
                        QWidget* parent = nullptr);
  void OnOK() override;
  std::wstring m_result;

 private:
  UserBoxes& m_boxes;
};

class CDialSelModelUser final : public ListChooser {
  Q_OBJECT
 public:
  CDialSelModelUser(const CTabUserDisp& table, const CUserDisp& edited, UserBoxes& boxes,
                    QWidget* parent = nullptr);
  void OnOK() override;
  CUserDisp* m_result = nullptr;

 private:
  UserBoxes& m_boxes;
};

}  // namespace vexo::choose
