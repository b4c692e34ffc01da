#include "tools/configurator/widgets/SetranoDlg.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/link/netdoc/DevTypes.h"
#include "platform/text/Format.h"

CSetranoDlg::CSetranoDlg(CToolApp& app, QWidget* parent) : QDialog(parent), m_app(app) {
  setWindowTitle(QStringLiteral("Setrano"));
  auto* layout = new QVBoxLayout(this);
  m_sheet = new QTabWidget(this);
  layout->addWidget(m_sheet);
  layout->addWidget(AboutButton(m_app, QStringLiteral("О Setrano..."), this), 0, Qt::AlignRight);
  m_connect = new CConnect(m_app, *this, m_sheet);
  m_sheet->addTab(m_connect, m_connect->windowTitle());
  m_mainTimer.setSingleShot(true);
  resize(460, 520);
  m_app.SetMainWindow(this);
}

CSetranoDlg::~CSetranoDlg() { m_app.SetMainWindow(nullptr); }

void CSetranoDlg::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  QCoreApplication::postEvent(this, new ToolMessageEvent(message, wParam, lParam));
}

void CSetranoDlg::PrepareUnit() { m_app.m_unit.reset(); }

void CSetranoDlg::ResetUnit() {
  m_app.m_unit.reset();
  setWindowTitle(QStringLiteral("Setrano"));
}

void CSetranoDlg::StartMainTimer(std::chrono::milliseconds period) { m_mainTimer.start(static_cast<int>(period.count())); }

void CSetranoDlg::StopMainTimer() { m_mainTimer.stop(); }

void CSetranoDlg::OnFrames() {
  bool identified = false;
  while (auto frame = m_app.m_frames.Get()) identified = m_app.NoteUnitFrame(*frame) || identified;
  if (!identified || !m_app.m_unit) return;
  // The unit's name in the title; its parameter pages take over from here.
  const std::wstring name = DevTypeName(m_app.m_unit->type, m_app.m_unit->subType, 0);
  setWindowTitle(QString::fromStdWString(L"Setrano - " + name));
  m_connect->LinkReady();
  if (onUnit) onUnit();
}

void CSetranoDlg::customEvent(QEvent* event) {
  if (event->type() != ToolMessageEvent::Kind()) return QDialog::customEvent(event);
  switch (static_cast<ToolMessageEvent*>(event)->m_message) {
    case kMsgFrameSetrano:
      OnFrames();
      break;
    case kMsgLinkLostSetrano:
      if (m_app.m_receiver.IsRunning()) m_connect->OpenLink();
      break;
    case kMsgQuit:
      m_quit = true;
      reject();
      break;
    default:
      break;
  }
}
