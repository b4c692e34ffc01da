#pragma once
// The notification rule dialog ("Оповещение"): the event the rule reacts to (from the list of
// console events and fault bits, or the server's own errors), the search substring, the
// explanation sent, the pause before a repeat and the delivery boxes. OK asks "Сохранить ?" and
// saves through the rule's store; the dialog ends with 1 when the rule was saved, 2 otherwise.
// Modal; GUI thread only.
#include <QDialog>
#include <functional>
#include <map>
#include <memory>

#include "console/shell/NotifyRule.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CNotifyDial final : public QDialog {
  Q_OBJECT

 public:
  struct Parts {
    vexo::IAlertRuleStore* store = nullptr;
    const EventTextTable* texts = nullptr;  // the console's event texts
    bool anyLiftNotAddressedByNumber = false;
    // The question and the refusal; none: message boxes.
    std::function<vexo::SaveAnswer()> ask;
    std::function<void(const std::wstring&)> warn;
  };
  CNotifyDial(Parts parts, bool existing, bool readOnly, QWidget* parent = nullptr);
  ~CNotifyDial() override;

  const vexo::NotifyRuleEdit& Edit() const { return *m_edit; }
  QLineEdit* Code() const { return m_code; }
  QComboBox* Events() const { return m_events; }
  QLineEdit* Filter() const { return m_filter; }
  QLineEdit* Annot() const { return m_annot; }
  QLineEdit* Delay() const { return m_delay; }
  QCheckBox* Box(int control) const;
  QPushButton* OkButton() const { return m_ok; }

  void accept() override;
  void reject() override;

 private:
  void FillEvents();
  void ApplyEnables();
  void OnChosen(int index);
  vexo::NotifyForm ReadForm() const;

  Parts m_parts;
  std::unique_ptr<vexo::NotifyRuleEdit> m_edit;
  QLineEdit* m_code = nullptr;
  QComboBox* m_events = nullptr;
  QLineEdit* m_filter = nullptr;
  QLineEdit* m_annot = nullptr;
  QLineEdit* m_delay = nullptr;
  std::map<int, QCheckBox*> m_boxes;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};
