/*
 * Lets the user edit three update settings and sends them to the service. The constructor builds
 * the widgets, OnInitDialog connects and fills them, and only then are the change signals hooked
 * up. Edits run through Changed, which turns on the save button and sets the flag that OnSave
 * reads. OnSave either ends the dialog or leaves it open for more editing, and the connection made
 * on opening is held meanwhile.
 */
#include "update/runner/widgets/Param.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "update/service/lib/ErrorUPD.h"

namespace vexo::novira {

CParam::CParam(CNoviraApp& app, QWidget* parent, Question ask)
    : QDialog(parent), m_app(app), m_ask(std::move(ask)) {
  if (!m_ask)
    m_ask = [](QWidget* p, const QString& text) {
      return QMessageBox::question(p, QString(), text,
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    };
  setWindowTitle(QStringLiteral("Параметры обновлений"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_hour = new QLineEdit(this);
  m_hour->setObjectName(QStringLiteral("1006"));
  m_hour->setMaxLength(11);
  form->addRow(QStringLiteral("Час автоматического обновления"), m_hour);
  layout->addLayout(form);
  m_manual = new QCheckBox(QStringLiteral("Запрет автоматического обновления, только ручное"), this);
  m_manual->setObjectName(QStringLiteral("1003"));
  m_disable = new QCheckBox(QStringLiteral("Запрет обновления"), this);
  m_disable->setObjectName(QStringLiteral("1004"));
  layout->addWidget(m_manual);
  layout->addWidget(m_disable);
  m_save = new QPushButton(QStringLiteral("Сохранить"), this);
  m_save->setObjectName(QStringLiteral("1005"));
  // Enter is the save button, question and all: it never ends the dialog unsaved.
  m_save->setDefault(true);
  layout->addWidget(m_save, 0, Qt::AlignRight);

  if (!OnInitDialog()) {
    // The dialog is not shown yet while its constructor runs, so the close waits for the event
    // loop. It then passes through closeEvent and OnSave and, with nothing modified, ends as
    // Rejected without a question.
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  // textEdited and clicked come from the user's actions, not from setText or setChecked, so
  // filling in the values does not count as a change.
  connect(m_hour, &QLineEdit::textEdited, this, [this] { Changed(); });
  connect(m_manual, &QCheckBox::clicked, this, [this] {
    Changed();
    m_hour->setEnabled(!m_manual->isChecked());
  });
  connect(m_disable, &QCheckBox::clicked, this, [this] {
    Changed();
    // The hour is not touched here; HourOpen decides about it from the stored values at the next
    // opening.
    m_manual->setEnabled(!m_disable->isChecked());
  });
  connect(m_save, &QPushButton::clicked, this, &CParam::OnSave);
}

bool CParam::OnInitDialog() {
  m_save->setEnabled(false);
  if (!m_app.Connect()) return false;
  const ParamValues v = ConfiguredValues(m_app);
  m_hour->setText(QString::number(v.hour));
  m_manual->setChecked(v.manualOnly);
  m_disable->setChecked(v.disableUpdate);
  m_hour->setEnabled(HourOpen(v));
  m_manual->setEnabled(ManualOpen(v));
  return true;
}

void CParam::Changed() {
  m_save->setEnabled(true);
  m_modified = true;
}

void CParam::OnSave() {
  if (m_ending) return;
  const auto end = [this](int result) {
    // Set before done, so that a close event arriving while the dialog ends is let through by
    // closeEvent instead of asking again.
    m_ending = true;
    done(result);
  };
  if (!m_modified) {
    m_app.Disconnect();
    end(QDialog::Rejected);
    return;
  }
  const int answer = m_ask(this, QString::fromStdWString(renovo::LoadResText(2014)));
  if (answer == QMessageBox::Cancel) return;
  if (answer == QMessageBox::No) {
    m_app.Disconnect();
    end(QDialog::Rejected);
    return;
  }
  // The hour is checked only after a Yes. A refused one, such as 25, leaves the dialog open and
  // connected with the focus on the field, ready for a correction.
  const HourCheck hour = CheckHour(m_hour->text().toStdWString());
  if (!hour.hour) {
    m_app.Frame().MessageBox(hour.message);
    m_hour->setFocus();
    return;
  }
  SaveParams(m_app, {*hour.hour, m_manual->isChecked(), m_disable->isChecked()});
  end(QDialog::Accepted);
}

void CParam::closeEvent(QCloseEvent* event) {
  if (m_ending) {
    QDialog::closeEvent(event);
    return;
  }
  // Refused first, because OnSave ends the dialog itself through done; after a Cancel or a bad
  // hour the window has to stay.
  event->ignore();
  OnSave();
}

}  // namespace vexo::novira
