#pragma once
// Setrano's page "SD RIN" of a type-14 unit: the speech announcer's gain, its two languages, the
// floors below ground and floor 0, and "Проверка звука", which makes the unit play a test with
// the values on the page without saving them. GUI thread.
#include "tools/configurator/RinParams.h"
#include "tools/configurator/widgets/ParamPage.h"

class QCheckBox;
class QComboBox;
class QSlider;

class CRIN final : public CParamPage {
 public:
  CRIN(CToolApp& app, CParamImage& image, QWidget* parent = nullptr);
  // "Проверка звука": false when a field was refused (the box has said why).
  bool SoundTest();

 protected:
  void Create() override;
  std::optional<PageError> Leave() override;

 private:
  std::optional<PageError> ReadControls();
  RinFields m_fields;
  QSlider* m_gain;
  QComboBox* m_first;
  QComboBox* m_second;
  QSpinBox* m_floors;
  QCheckBox* m_floor0;
};
