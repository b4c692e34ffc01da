#pragma once
// The dialog "Параметры графика" of the drive statistics chart: the period's two days, what the
// chart shows and its time division. The opener sets the values before the modal run and takes
// them after "Получить"; nothing is checked (a start after the end comes back as it is), and a
// day left alone keeps its time of day. GUI thread only.
#include <QDialog>

#include "console/config/ParamGraf.h"

class QComboBox;
class QDateEdit;

class CParamGraf final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kStart = 7000, kEnd = 7001, kKind = 7002, kDivision = 7003;

  explicit CParamGraf(QWidget* parent = nullptr);

  void SetValues(const vexo::paramgraf::Values& values);
  const vexo::paramgraf::Values& Values() const { return m_values; }

  void accept() override;

 private:
  vexo::paramgraf::Values m_values;
  QDateEdit* m_start;
  QDateEdit* m_end;
  QComboBox* m_kind;
  QComboBox* m_division;
};
