/*
 * Shows one voice record on four sliders, two of them paired with an automatic box. Create reads
 * the record from the image into m_fields, Fill carries m_fields to the controls, and Leave takes
 * the controls back into m_fields, writes them to the image and fills again. Even slider indexes
 * are the sensitivities, odd ones the volumes, and the order of m_fields.pos is the same.
 */
#include "tools/configurator/widgets/VoicePage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>

CVoice::CVoice(CToolApp& app, CParamImage& image, QWidget* parent)
    : CParamPage(app, image, QStringLiteral("Звук"), parent) {
  static const char* const kLabels[4] = {
      "Чувствительность в кабине лифта", "Уровень громкости в кабине лифта",
      "Чувствительность в машинном помещении", "Уровень громкости в машинном помещении"};
  auto* grid = new QGridLayout(this);
  m_autoCabin = new QCheckBox(QStringLiteral("Авто"), this);
  m_autoCabin->setObjectName("autoCabin");
  m_autoRoom = new QCheckBox(QStringLiteral("Авто"), this);
  m_autoRoom->setObjectName("autoRoom");
  for (int i = 0; i < 4; ++i) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("slider%1").arg(i));
    // Positions count from 1, and the upper end comes from kVoiceMax under the same index.
    slider->setRange(1, kVoiceMax[static_cast<std::size_t>(i)]);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setPageStep(1);
    m_sliders[static_cast<std::size_t>(i)] = slider;
    grid->addWidget(new QLabel(QString::fromUtf8(kLabels[i]), this), i * 2, 0, 1, 2);
    grid->addWidget(slider, i * 2 + 1, 0);
    if (i % 2 == 0) grid->addWidget(i == 0 ? m_autoCabin : m_autoRoom, i * 2 + 1, 1);
  }
  grid->setRowStretch(8, 1);
}

void CVoice::Create() {
  m_fields = ReadVoice(m_image);
  Fill();
  // Watching starts after Fill, so the first values set there reach no watcher.
  WatchChanges({m_sliders[0], m_sliders[1], m_sliders[2], m_sliders[3]}, [this] { SetModified(); });
  const auto box = [this](QCheckBox* check, bool VoiceFields::*flag, QSlider* slider) {
    // clicked, unlike toggled, is not emitted by setChecked, so Fill can set the boxes without
    // coming through here.
    connect(check, &QCheckBox::clicked, this, [this, flag, slider](bool on) {
      m_fields.*flag = on;
      slider->setEnabled(!on);
    });
  };
  box(m_autoCabin, &VoiceFields::autoCabin, m_sliders[0]);
  box(m_autoRoom, &VoiceFields::autoRoom, m_sliders[2]);
}

void CVoice::Fill() {
  for (std::size_t i = 0; i < 4; ++i) m_sliders[i]->setValue(m_fields.pos[i]);
  m_autoCabin->setChecked(m_fields.autoCabin);
  m_autoRoom->setChecked(m_fields.autoRoom);
  m_sliders[0]->setEnabled(!m_fields.autoCabin);
  m_sliders[2]->setEnabled(!m_fields.autoRoom);
}

std::optional<PageError> CVoice::Leave() {
  for (std::size_t i = 0; i < 4; ++i) m_fields.pos[i] = m_sliders[i]->value();
  m_fields.autoCabin = m_autoCabin->isChecked();
  m_fields.autoRoom = m_autoRoom->isChecked();
  if (WriteVoice(m_image, m_fields)) SetModified();
  // An automatic sensitivity shows its middle again.
  if (m_fields.autoCabin) m_fields.pos[0] = kVoiceAutoShown;
  // The image was written above with the slider's own position; this changes just what Fill shows.
  if (m_fields.autoRoom) m_fields.pos[2] = kVoiceAutoShown;
  Fill();
  return std::nullopt;
}
