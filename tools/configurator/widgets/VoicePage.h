#pragma once
// Setrano's page "Звук": the sensitivity and volume of the voice link in the cabin and in the
// machine room, each sensitivity with its "Авто". GUI thread.
#include <array>

#include "tools/configurator/VoiceParams.h"
#include "tools/configurator/widgets/ParamPage.h"

class QCheckBox;
class QSlider;

class CVoice final : public CParamPage {
 public:
  CVoice(CToolApp& app, CParamImage& image, QWidget* parent = nullptr);

 protected:
  void Create() override;
  std::optional<PageError> Leave() override;

 private:
  void Fill();
  VoiceFields m_fields;
  std::array<QSlider*, 4> m_sliders{};
  QCheckBox* m_autoCabin;
  QCheckBox* m_autoRoom;
};
