#include "tools/firmware/widgets/FlasmoProDlg.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "common/link/netdoc/DevTypes.h"
#include "platform/text/Format.h"

CFlasmoProDlg::CFlasmoProDlg(CToolApp& app, LinkTarget target, QWidget* parent)
    : QDialog(parent), m_app(app), m_target(std::move(target)) {
  setWindowTitle(QStringLiteral("Загрузка микропрограмм в ЛБЗоврин и доп.устройства"));
  auto* form = new QFormLayout(this);
  m_status = new QLineEdit(this);
  m_status->setReadOnly(true);
  m_unit = new QLabel(this);
  m_where = new QLabel(this);
  form->addRow(QStringLiteral("Устройство"), m_where);
  form->addRow(QString(), m_unit);
  form->addRow(QString(), m_status);
  resize(520, 160);
  m_app.SetMainWindow(this);
}

CFlasmoProDlg::~CFlasmoProDlg() { m_app.SetMainWindow(nullptr); }

bool CFlasmoProDlg::OpenLink() {
  m_linkOpen = true;
  m_linkOpen = FlasmoOpenLink(m_app, *this, m_target);
  m_where->setText(QString::fromStdWString(m_app.GetUnitText()));
  if (m_linkOpen && m_app.m_unit) {
    const auto& u = *m_app.m_unit;
    m_unit->setText(QString::fromStdWString(DevTypeName(u.type, u.subType, 0) +
                                            vexo::Format(L" v%d.%d.%d", u.version[0], u.version[1], u.version[2])));
  }
  return m_linkOpen;
}

void CFlasmoProDlg::done(int result) {
  if (m_linkOpen) StopUnitLink(m_app);
  m_linkOpen = false;
  QDialog::done(result);
}

void CFlasmoProDlg::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  QCoreApplication::postEvent(this, new ToolMessageEvent(message, wParam, lParam));
}

void CFlasmoProDlg::SetStatus(const std::wstring& text) { m_status->setText(QString::fromStdWString(text)); }

void CFlasmoProDlg::Warn(const std::wstring& text) {
  QMessageBox::warning(this, windowTitle(), QString::fromStdWString(text));
}

bool CFlasmoProDlg::WaitAnswer(std::chrono::milliseconds timeout) { return WaitWithEvents(m_app.m_answer, timeout, m_quit); }

void CFlasmoProDlg::customEvent(QEvent* event) {
  if (event->type() != ToolMessageEvent::Kind()) return QDialog::customEvent(event);
  switch (static_cast<ToolMessageEvent*>(event)->m_message) {
    case kMsgFrameFlasmo:
      while (auto frame = m_app.m_frames.Get()) m_app.NoteUnitFrame(*frame);
      break;
    case kMsgLinkLostFlasmo:
      if (m_linkOpen) StopUnitLink(m_app);
      m_linkOpen = false;
      break;
    case kMsgQuit:
      m_quit = true;
      reject();
      break;
    default:
      break;
  }
}
