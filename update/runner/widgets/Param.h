#pragma once
// The update parameters dialog: the daily run's hour, manual only, updates disabled. It reads the
// service's configuration on opening, and every way out (the save button, Enter, the close box,
// Escape) goes through the one closing routine, which asks "Сохранить ?" when something changed.
// Accepted after a save: the runner restarts to follow the new values. GUI thread.
#include <QDialog>

#include <functional>

#include "update/runner/NoviraApp.h"
#include "update/runner/ParamRules.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vexo::novira {

class CParam final : public QDialog {
  Q_OBJECT

 public:
  // Yes, No or Cancel to "Сохранить ?" (QMessageBox's buttons); a question box unless given.
  using Question = std::function<int(QWidget* parent, const QString& text)>;
  CParam(CNoviraApp& app, QWidget* parent, Question ask = {});

  QLineEdit* Hour() const { return m_hour; }
  QCheckBox* ManualOnly() const { return m_manual; }
  QCheckBox* DisableUpdate() const { return m_disable; }
  QPushButton* SaveButton() const { return m_save; }
  bool Modified() const { return m_modified; }

  void OnSave();

 public slots:
  void reject() override { OnSave(); }
  void accept() override { OnSave(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool OnInitDialog();
  void Changed();
  ParamValues Shown(int hour) const;

  CNoviraApp& m_app;
  Question m_ask;
  QLineEdit* m_hour = nullptr;
  QCheckBox* m_manual = nullptr;
  QCheckBox* m_disable = nullptr;
  QPushButton* m_save = nullptr;
  bool m_modified = false;
  bool m_ending = false;
};

}  // namespace vexo::novira
