/*
 * Shows the announcer's settings held in the parameter image and puts the user's changes back
 * there. Create copies the image into m_fields and then into the controls; ReadControls goes the
 * other way and runs the check. Both ways out of the controls, Leave and SoundTest, pass through
 * ReadControls, so neither a write to the image nor a test request carries values that CheckRin
 * refused.
 */
#include "tools/configurator/widgets/RinPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

CRIN::CRIN(CToolApp& app, CParamImage& image, QWidget* parent)
    : CParamPage(app, image, QStringLiteral("SD RIN"), parent) {
  auto* page = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_gain = new QSlider(Qt::Horizontal, this);
  m_gain->setObjectName("gain");
  m_gain->setRange(0, kRinGainMax);
  m_gain->setPageStep(1);
  m_gain->setTickPosition(QSlider::TicksBelow);
  m_first = new QComboBox(this);
  m_first->setObjectName("first");
  m_second = new QComboBox(this);
  m_second->setObjectName("second");
  // Both combos get the same list in the same order, because the fields hold the position in
  // kRinLanguages, not the code's text.
  for (QComboBox* combo : {m_first, m_second})
    for (const wchar_t* code : kRinLanguages) combo->addItem(QString::fromWCharArray(code));
  m_floors = NumberBox("floors", 255);
  m_floor0 = new QCheckBox(QStringLiteral("Наличие этажа 0"), this);
  m_floor0->setObjectName("floor0");
  form->addRow(QStringLiteral("Общее усиление звука"), m_gain);
  form->addRow(QStringLiteral("Первый язык сообщений"), m_first);
  form->addRow(QStringLiteral("Второй язык сообщений"), m_second);
  form->addRow(QStringLiteral("Число отрицательных этажей"), m_floors);
  form->addRow(m_floor0);
  page->addLayout(form);
  auto* test = new QPushButton(QStringLiteral("Проверка звука"), this);
  test->setObjectName("soundTest");
  connect(test, &QPushButton::clicked, this, [this] { SoundTest(); });
  page->addWidget(test, 0, Qt::AlignLeft);
  page->addStretch();

  // Comes last because the list takes the pointers as they are now, so each control must exist
  // already.
  WatchChanges({m_gain, m_first, m_second, m_floors, m_floor0}, [this] { SetModified(); });
}

// m_filling is up while the controls are set, so that values coming from the image do not count as
// the user's changes and free the save button.
void CRIN::Create() {
  m_fields = ReadRin(m_image);
  m_filling = true;
  m_gain->setValue(m_fields.gain);
  m_first->setCurrentIndex(m_fields.first);
  m_second->setCurrentIndex(m_fields.second);
  m_floors->setValue(m_fields.floors);
  m_floor0->setChecked(m_fields.floor0);
  m_filling = false;
}

// Overwrites m_fields even when the check then refuses them, so after a refusal m_fields holds
// what is on the page and the image keeps its earlier values.
std::optional<PageError> CRIN::ReadControls() {
  m_fields.gain = m_gain->value();
  m_fields.first = m_first->currentIndex();
  m_fields.second = m_second->currentIndex();
  m_fields.floors = m_floors->value();
  m_fields.floor0 = m_floor0->isChecked();
  if (auto refused = CheckRin(m_fields)) {
    m_floors->setFocus();
    return refused;
  }
  return std::nullopt;
}

std::optional<PageError> CRIN::Leave() {
  if (auto refused = ReadControls()) return refused;
  WriteRin(m_image, m_fields);
  return std::nullopt;
}

bool CRIN::SoundTest() {
  if (auto refused = ReadControls()) {
    ShowRefusal(*refused);
    return false;
  }
  // The request is built from m_fields, which ReadControls has just refreshed; the image stays
  // untouched, and the sub-kind given here replaces Send's default of 3.
  const auto data = SoundTestData(m_fields);
  Send(kCmdSoundTest, data, kRinSoundSubkind);
  return true;
}
