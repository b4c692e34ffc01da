/*
 * Shows the link timings as a column of spin boxes laid out from the kLinkTiming table, where a
 * box's index is also the index of its value. Create fills the boxes from the image, and Leave
 * checks them together and writes them back, so edits and the standard values stay in the boxes
 * until then. m_changed lasts from one to the other and decides whether a successful leave reports
 * a modification.
 */
#include "tools/configurator/widgets/LinkPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

CLink::CLink(CToolApp& app, CParamImage& image, QWidget* parent)
    : CParamPage(app, image, QStringLiteral("Параметры"), parent) {
  auto* grid = new QGridLayout(this);
  for (std::size_t i = 0; i < kLinkTimingRows; ++i) {
    const LinkTimingRow& r = kLinkTiming[i];
    const int row = static_cast<int>(i);
    m_edits[i] = NumberBox(("edit" + std::to_string(1011 + i)).c_str(), 9999);
    grid->addWidget(new QLabel(QString::fromWCharArray(r.label), this), row, 0);
    grid->addWidget(m_edits[i], row, 1);
    grid->addWidget(new QLabel(QString::fromWCharArray(r.unit), this), row, 2);
    WatchChanges({m_edits[i]}, [this] {
      m_changed = true;
      SetModified();
    });
  }
  auto* standard = new QPushButton(QStringLiteral("Штатные значения"), this);
  standard->setObjectName("standard");
  connect(standard, &QPushButton::clicked, this, [this] {
    // Fill silences the change watcher, so the two marks it would have set are made by hand.
    Fill(StandardLinkTiming());
    m_changed = true;
    SetModified();
  });
  grid->addWidget(standard, static_cast<int>(kLinkTimingRows), 0, 1, 3, Qt::AlignLeft);
  grid->setRowStretch(static_cast<int>(kLinkTimingRows) + 1, 1);
  grid->setColumnStretch(0, 1);
}

void CLink::Fill(const LinkTimingValues& values) {
  m_filling = true;
  for (std::size_t i = 0; i < kLinkTimingRows; ++i) m_edits[i]->setValue(values[i]);
  m_filling = false;
}

void CLink::Create() {
  const LinkTimingFields f = ReadLinkTiming(m_image);
  Fill(f.values);
  // The read itself can report a change, which Leave then passes on without any edit by the user.
  m_changed = f.changed;
}

std::optional<PageError> CLink::Leave() {
  LinkTimingValues v{};
  for (std::size_t i = 0; i < kLinkTimingRows; ++i) v[i] = m_edits[i]->value();
  if (auto refused = CheckLinkTiming(v)) {
    m_edits[static_cast<std::size_t>(refused->control)]->setFocus();
    return refused;
  }
  WriteLinkTiming(m_image, v);
  if (m_changed) SetModified();
  m_changed = false;
  return std::nullopt;
}
