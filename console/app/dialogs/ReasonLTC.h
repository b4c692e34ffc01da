#pragma once
// The reason of a voice call ("Причина голосовой связи"): a reason picked from the console's list
// or any text typed. OK ends with 1; closing ends with 2 for an empty text and otherwise asks
// whether to keep the reason. Modal at a screen point; GUI thread only.
#include <QDialog>
#include <QPoint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;

class CReasonLTC final : public QDialog {
  Q_OBJECT

 public:
  // `ask` puts the question and answers 1 Yes, 2 No, 0 Cancel.
  CReasonLTC(const std::vector<std::wstring>& reasons, QPoint at, std::function<int(const std::wstring&)> ask,
             QWidget* parent = nullptr);
  std::wstring Reason() const;
  QComboBox* Combo() const { return m_combo; }
  void accept() override;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<int(const std::wstring&)> m_ask;
  QComboBox* m_combo = nullptr;
};
