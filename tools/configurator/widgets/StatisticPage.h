#pragma once
// Setrano's page "Статистика": the unit's last restart codes and its eight traffic counters,
// asked with command 7 when the page is first shown, on "Обновить", and cleared in the unit with
// "Очистить". It writes nothing into the image. GUI thread.
#include <array>

#include "tools/configurator/StatisticParams.h"
#include "tools/configurator/widgets/ParamPage.h"

class QLineEdit;

class CStatistic final : public CParamPage {
 public:
  CStatistic(CToolApp& app, CParamImage& image, QWidget* parent = nullptr);
  void OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) override;

 protected:
  void Create() override;
  std::optional<PageError> Leave() override { return std::nullopt; }

 private:
  void Ask(std::uint8_t what);
  void Fill();
  StatisticCounters m_counters{};
  QLineEdit* m_codes;
  std::array<QLineEdit*, 8> m_edits{};
};
