#pragma once
// Setrano's page "Параметры": the timing of the unit's links to its neighbours, nine numbers in
// their own units, with "Штатные значения". GUI thread.
#include <array>

#include "tools/configurator/LinkTiming.h"
#include "tools/configurator/widgets/ParamPage.h"

class CLink final : public CParamPage {
 public:
  CLink(CToolApp& app, CParamImage& image, QWidget* parent = nullptr);

 protected:
  void Create() override;
  std::optional<PageError> Leave() override;

 private:
  void Fill(const LinkTimingValues& values);
  std::array<QSpinBox*, kLinkTimingRows> m_edits{};
  bool m_changed = false;
};
