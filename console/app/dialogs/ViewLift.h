#pragma once
// The choice of the current dispatch point's lift display mode ("Вид панели отбражения состояния
// лифтов"): five radio buttons and "в две колонки" for ordered streets. "Изменить" tells the
// application to switch the views and writes the point. Modal; GUI thread only.
#include <QDialog>
#include <map>

#include "console/shell/ViewLiftLogic.h"

class QCheckBox;
class QRadioButton;

class CViewLift final : public QDialog {
  Q_OBJECT

 public:
  // The application gets the thread messages; the point must outlive the dialog.
  CViewLift(CPunctB& point, vexo::IMessageSink& application, QWidget* parent = nullptr);

  QRadioButton* Radio(int id) const { return m_radios.at(id); }
  QCheckBox* TwoColumns() const { return m_twoCol; }
  void accept() override;

 private:
  CPunctB& m_point;
  vexo::IMessageSink& m_application;
  vexo::ViewLiftLogic m_logic;
  std::map<int, QRadioButton*> m_radios;
  QCheckBox* m_twoCol = nullptr;
};
