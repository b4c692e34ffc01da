#pragma once
// The operator's message into the journal ("Сообщение, сохраняемое в журнале"): a prepared text
// chosen or any text typed, about a lift or about none. "Сохранить" sends it as the operator's
// event and closes; an empty text keeps the dialog open. Modal; GUI thread only.
#include <QDialog>
#include <cstdint>

class QComboBox;
class QPushButton;

namespace vexo {
class AppServices;
}

class COperMsg final : public QDialog {
  Q_OBJECT

 public:
  // idLift 0: a message that concerns no lift.
  COperMsg(vexo::AppServices& services, std::uint32_t idLift, QWidget* parent = nullptr);

  QComboBox* Combo() const { return m_combo; }
  QPushButton* SaveButton() const { return m_save; }

  void accept() override;

 private:
  vexo::AppServices& m_services;
  std::uint32_t m_idLift;
  QComboBox* m_combo = nullptr;
  QPushButton* m_save = nullptr;
};
