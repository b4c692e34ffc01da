/*
 * Connects the voice test's logic to one button and two timers. The logic gets m_timers as its
 * timer service; the ticks come back through OnTimer, which passes id 0 to OnSecond for the
 * caption and id 1 to OnStep for the end. Start runs last in the constructor, when the button that
 * takes its text exists.
 */
#include "console/app/dialogs/VoiceLoop.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "platform/resources/Resources.h"

namespace {
vexo::VoiceLoopLogic::Texts LoopTexts() {
  vexo::VoiceLoopLogic::Texts texts;
  // A string missing from the resources keeps the default text of Texts.
  texts.speak = vexo::LoadResString(34216).value_or(texts.speak);
  texts.listen = vexo::LoadResString(34215).value_or(texts.listen);
  return texts;
}
}  // namespace

VoiceLoop::VoiceLoop(vexo::IConnectAudio& audio, vexo::VoiceLoopLogic::Path path, QWidget* parent)
    : QDialog(parent),
      m_timers([this](int id) { OnTimer(id); }),
      m_logic(audio, m_timers, std::move(path), LoopTexts()) {
  setWindowTitle(QStringLiteral("Проверка микрофона"));
  setObjectName(QStringLiteral("d237"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_button = new QPushButton;
  m_button->setObjectName(QStringLiteral("b1113"));
  m_button->setMinimumSize(220, 90);
  m_button->setAutoDefault(false);
  QFont big = m_button->font();
  big.setPointSize(big.pointSize() + 4);
  m_button->setFont(big);
  layout->addWidget(m_button);  // clicking it does nothing
  m_button->setText(QString::fromStdWString(m_logic.Start()));
}

void VoiceLoop::OnTimer(int id) {
  if (id == 0) {
    if (const auto text = m_logic.OnSecond()) m_button->setText(QString::fromStdWString(*text));
  } else if (id == 1 && m_logic.OnStep()) {
    accept();
  }
}
