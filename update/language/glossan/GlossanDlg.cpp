/*
 * Builds the dialog, fills it from the languages document and shows what the session reports. A
 * pick in the box goes through OnSelChange to the choice, and ShowCurrent then rewrites the texts
 * and the box from the new current item. Start hands that item's code to the session. Notices come
 * back on another thread through Post, cross to the GUI thread as an event and end in customEvent,
 * which rebuilds the list from a copy and, on completion, drops the connection.
 */
#include "update/language/glossan/GlossanDlg.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "platform/version/Version.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/Language.h"

namespace vexo::glossan {
namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

class NoticeEvent final : public QEvent {
 public:
  // Marks the dialog's own events; customEvent relies on it before casting to NoticeEvent.
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 125);
  explicit NoticeEvent(std::uint32_t message) : QEvent(kType), m_message(message) {}
  std::uint32_t Message() const { return m_message; }

 private:
  std::uint32_t m_message;
};

}  // namespace

// The session's root path is made from m_programFolder, since the parameter has been moved from by
// then. That member is declared before m_session and so is already set.
CGlossanDlg::CGlossanDlg(std::filesystem::path programFolder, Connector connector, renovo::CBadLog& log, ErrorBox box)
    : m_programFolder(std::move(programFolder)),
      m_log(log),
      m_box(box ? std::move(box)
                : ErrorBox([](QWidget* parent, const QString& text) {
                    QMessageBox::critical(parent, QStringLiteral("Glossan"), text);
                  })),
      m_session(std::move(connector), *this, ClientRootPath(FromUtf8(m_programFolder.string()))) {
  // The resource texts, shown until an item of the document takes their place.
  setWindowTitle(QStringLiteral("Glossan"));
  m_label = new QLabel(QStringLiteral("Language"), this);
  m_languages = new QComboBox(this);
  m_languages->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_list = new QTreeWidget(this);
  m_list->setColumnCount(2);
  m_list->setHeaderHidden(true);
  m_list->setRootIsDecorated(false);
  // At least as wide as a time in the dialog's font, which 120 pixels need not be.
  m_list->setColumnWidth(0, std::max(120, m_list->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00.00")) + 16));
  m_list->setColumnWidth(1, 1000);
  m_start = new QPushButton(QStringLiteral("Start"), this);
  m_start->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* top = new QHBoxLayout;
  top->addWidget(m_label);
  top->addWidget(m_languages, 1);
  top->addWidget(m_start);
  top->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_list, 1);
  resize(520, 300);

  // The about item of the window's own menu.
  auto* about = new QAction(QStringLiteral("&About Glossan..."), this);
  connect(about, &QAction::triggered, this, &CGlossanDlg::OnAbout);
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  // Connected before OnInitDialog fills the box, so that first fill reaches OnSelChange too and is
  // held off by m_filling.
  connect(m_languages, &QComboBox::currentIndexChanged, this, &CGlossanDlg::OnSelChange);
  connect(m_start, &QPushButton::clicked, this, &CGlossanDlg::OnStart);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  OnInitDialog();
}

CGlossanDlg::~CGlossanDlg() = default;

void CGlossanDlg::Post(std::uint32_t message, std::uintptr_t, std::intptr_t) {
  // postEvent may be called from any thread and takes ownership of the event. The two parameters
  // are not passed on.
  QCoreApplication::postEvent(this, new NoticeEvent(message));
}

void CGlossanDlg::customEvent(QEvent* event) {
  if (event->type() != NoticeEvent::kType) return QDialog::customEvent(event);
  const std::uint32_t message = static_cast<NoticeEvent*>(event)->Message();
  Refill();
  // Runs from the event queue, so the connection is not dropped from inside the notice call that
  // announced completion.
  if (message == kMsgComplete) m_session.Drop();
}

// Called from the constructor, so a load failure is logged and its box shown before the caller has
// the dialog. The rest still runs after such a failure: the choice is then empty, Open returns
// false and the resource texts stay.
void CGlossanDlg::OnInitDialog() {
  const std::filesystem::path file = m_programFolder / kDocumentName;
  try {
    m_choice = CLanguageChoice(LoadLanguageList(file));
  } catch (const renovo::ErrorXML& e) {
    Report(FromUtf8(file.string()) + L" " + e.Text(), e.Code());
    // The program ends once the box is closed.
    QTimer::singleShot(0, this, &QDialog::reject);
  }
  // ENU stands if ReadLanguage leaves the code as it is.
  std::wstring code = kDefaultLand;
  renovo::ReadLanguage(code);
  m_log.Log(L"Language " + code);
  if (m_choice.Open(code)) ShowCurrent();
}

// Needs a current item, as the pointer is not tested; the callers come here only after Open or
// Choose returned true.
void CGlossanDlg::ShowCurrent() {
  const CLanguageItem* item = m_choice.Current();
  setWindowTitle(Q(item->title));
  m_label->setText(Q(item->label));
  m_start->setText(Q(item->ok));
  m_cancel->setText(Q(item->cancel));
  // Clearing the box, adding the first name and setting the index each can signal a change.
  // Without the flag, OnSelChange would take name 0, which Qt selects by itself, for the user's
  // pick and call back into this method.
  m_filling = true;
  m_languages->clear();
  for (const CLanguageName& name : item->names) m_languages->addItem(Q(name.name));
  // -1 leaves the box without a selection, undoing the one Qt made when the first name was added.
  m_languages->setCurrentIndex(m_choice.Selected() ? static_cast<int>(*m_choice.Selected()) : -1);
  m_filling = false;
}

void CGlossanDlg::OnSelChange(int index) {
  if (m_filling || index < 0) return;
  // The name is copied out of the box before ShowCurrent clears it.
  if (m_choice.Choose(m_languages->itemText(index).toStdWString())) ShowCurrent();
}

void CGlossanDlg::OnStart() {
  const CLanguageItem* item = m_choice.Current();
  // Without a readable document or a matching item there is no code to ask for.
  if (!item) return;
  if (const auto failure = m_session.Start(item->land)) {
    m_log.Log(*failure);
    m_box(this, Q(*failure));
  }
}

void CGlossanDlg::OnAbout() {
  const ModuleVersion v = ProgramVersion();
  QMessageBox::about(this, QStringLiteral("About Glossan"),
                     Q(L"Glossan " + Format(L"v%d.%d.%d.%d", v.major, v.minor, v.build, v.revision)));
}

void CGlossanDlg::Refill() {
  // Rebuilt whole, so rows of notices trimmed from the store vanish as well. Working on a copy
  // keeps the store's lock free while the rows are made.
  m_list->clear();
  for (const Notice& notice : m_session.Notices().Copy()) {
    // Giving the list as parent appends the row and makes the list its owner.
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, Q(NoticeTime(notice.time)));
    row->setText(1, Q(notice.text));
  }
  if (m_list->topLevelItemCount() > 0) m_list->scrollToItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
}

void CGlossanDlg::Report(const std::wstring& text, std::int32_t code) {
  // The cast keeps the bits: -2147467259 becomes 0x80004005.
  const std::wstring line = FormatWinError(text, static_cast<std::uint32_t>(code));
  m_log.Log(line);
  m_box(this, Q(line));
}

}  // namespace vexo::glossan
