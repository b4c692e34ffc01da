#pragma once
// "Параметры отбора сообщений": the operator picks the period, lift, message, record type, state
// kind and further conditions; OK has the server open the selection. While the request runs the
// controls are disabled, the progress bar turns and the dialog cannot be cancelled.
#include <cstdint>
#include <functional>

#include <QDialog>

#include "common/link/disp/DispMsg.h"
#include "console/views/JournalLogic.h"

class CRootB;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

class CPrintLog final : public QDialog {
  Q_OBJECT

 public:
  // Opens the server's selection; true with the number of records found.
  using OpenSelection = std::function<bool(const CDispMsg::OpenJour& request, std::uint32_t& found)>;

  CPrintLog(CRootB& root, const vexo::journal::LogSelection& selection, OpenSelection open,
            QWidget* parent = nullptr);
  ~CPrintLog() override;

  // After OK: the selection confirmed (dates cut to 00:00, masks computed) and the count found.
  const vexo::journal::LogSelection& Selection() const { return m_selection; }
  std::uint32_t Found() const { return m_found; }
  bool AllOperators() const { return m_allOperatorsChecked; }

  void accept() override;
  void reject() override;

  QComboBox* LiftList() const { return m_lift; }
  QComboBox* MessageList() const { return m_message; }
  QComboBox* OwnerList() const { return m_owner; }
  QComboBox* MechanicList() const { return m_mechanic; }
  QDateEdit* StartPicker() const { return m_start; }
  QDateEdit* EndPicker() const { return m_end; }
  QRadioButton* RecordType(int index) const { return m_type[index]; }  // 0 all, 1 lift, 2 operator
  QRadioButton* StateKind(int index) const { return m_state[index]; }  // 0 all … 3 reset
  QCheckBox* AllOperatorsBox() const { return m_allOperators; }
  QLineEdit* TextEdit() const { return m_text; }
  QSpinBox* KeyEdit() const { return m_key; }
  QPushButton* OkButton() const { return m_ok; }
  QProgressBar* Progress() const { return m_progress; }

 private:
  void SetBusy();

  vexo::journal::LogSelection m_selection;
  OpenSelection m_open;
  std::uint32_t m_found = 0;
  bool m_allOperatorsChecked = false;
  int m_tick = 0;
  QDateEdit *m_start = nullptr, *m_end = nullptr;
  QComboBox *m_lift = nullptr, *m_message = nullptr, *m_owner = nullptr, *m_mechanic = nullptr;
  QLineEdit* m_text = nullptr;
  QRadioButton* m_type[3] = {};
  QRadioButton* m_state[4] = {};
  QSpinBox* m_key = nullptr;
  QCheckBox* m_allOperators = nullptr;
  QProgressBar* m_progress = nullptr;
  QPushButton* m_ok = nullptr;
  QTimer* m_timer = nullptr;
};
