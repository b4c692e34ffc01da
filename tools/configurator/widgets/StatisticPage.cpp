/*
 * Shows the restart codes read from the image and the traffic counters read from the unit. Create
 * and the two buttons send a request and return at once; the figures arrive later through
 * OnAnswer, which replaces m_counters and redraws the fields with Fill.
 */
#include "tools/configurator/widgets/StatisticPage.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CStatistic::CStatistic(CToolApp& app, CParamImage& image, QWidget* parent)
    : CParamPage(app, image, QStringLiteral("Статистика"), parent) {
  auto* page = new QVBoxLayout(this);
  auto* codes = new QFormLayout;
  m_codes = ShownEdit(this, "codes");
  codes->addRow(QStringLiteral("Коды рестартов"), m_codes);
  page->addLayout(codes);
  static const char* const kLabels[4] = {"Принято данных", "Передано данных", "Принято голоса",
                                         "Передано голоса"};
  const char* const groups[2] = {"Обмен по Ethernet (байт)", "Обмен по WiFi (байт) v7"};
  for (int g = 0; g < 2; ++g) {
    auto* box = new QGroupBox(QString::fromUtf8(groups[g]), this);
    auto* form = new QFormLayout(box);
    for (int i = 0; i < 4; ++i) {
      // The position in m_edits is also the position in m_counters, and the object name is derived
      // from it: the third row of the second group has g = 1 and i = 2, so n = 6 and the name is
      // "counter1052".
      const std::size_t n = static_cast<std::size_t>(g * 4 + i);
      m_edits[n] = ShownEdit(box, QStringLiteral("counter%1").arg(1046 + n));
      form->addRow(QString::fromUtf8(kLabels[i]), m_edits[n]);
    }
    page->addWidget(box);
  }
  auto* buttons = new QHBoxLayout;
  auto* refresh = new QPushButton(QStringLiteral("Обновить"), this);
  refresh->setObjectName("refresh");
  auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
  clear->setObjectName("clear");
  connect(refresh, &QPushButton::clicked, this, [this] { Ask(kStatisticsRead); });
  connect(clear, &QPushButton::clicked, this, [this] { Ask(kStatisticsClear); });
  buttons->addWidget(refresh);
  buttons->addWidget(clear);
  buttons->addStretch();
  page->addLayout(buttons);
  page->addStretch();
}

void CStatistic::Create() {
  m_codes->setText(QString::fromStdWString(RestartCodesText(m_image)));
  Fill();
  Send(kCmdStatistics, std::span(&kStatisticsRead, 1));
}

// Zeroes the figures before sending, so that old numbers are not taken for the new answer; if none
// comes, the zeros stay. The span points at the parameter itself and is valid only during this
// call. This hides the base class's Ask, the Yes/No question.
void CStatistic::Ask(std::uint8_t what) {
  m_counters = {};
  Fill();
  Send(kCmdStatistics, std::span(&what, 1));
}

void CStatistic::Fill() {
  for (std::size_t i = 0; i < m_edits.size(); ++i) m_edits[i]->setText(QString::number(m_counters[i]));
}

void CStatistic::OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) {
  // The sheet offers its pages the answers to other commands too, such as the time.
  if (command != kCmdStatistics) return;
  m_counters = TakeStatistics(data);
  Fill();
}
