/*
 * Opens reports as child windows of the main frame, whether they come from a file, from a new
 * empty document or from the form program behind m_kolum. That program's runs call back into this
 * class: WaitKolum waits for the process while the window stays responsive, and OpenFormed loads
 * what it produced. Each way in ends in AddWindow, which gives the document to a window that owns
 * it. Install ties the frame's commands to these methods, and the callbacks hold `this`, so the
 * object must outlive the windows and commands that use them.
 */
#include "reports/app/widgets/ReportDocuments.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMdiArea>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <mutex>
#include <thread>

#include "console/config/ReportData.h"
#include "console/config/widgets/StatLift.h"
#include "platform/text/Text.h"
#include "reports/app/TavrinApp.h"
#include "reports/app/TavrinRules.h"
#include "reports/app/widgets/MainFrame.h"

namespace vexo::tavrin {

namespace {

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }

// A report's child frame: the view's commands above the view. The document lives as long as
// the view and goes after it.
class ReportWindow final : public QWidget {
 public:
  // The document is stored first because the view is built on a reference to it.
  ReportWindow(std::unique_ptr<CTavrinDoc> doc, std::function<void(const std::wstring&)> box)
      : m_doc(std::move(doc)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new QToolBar(this);
    layout->addWidget(m_bar);
    m_view = new CTavrinView(*m_doc, std::move(box), this);
    layout->addWidget(m_view);
  }
  // Members are destroyed before QWidget deletes its children, so without this the view would
  // outlive m_doc and hold a dead reference. Deleting the view here also takes it off the child
  // list, so it is not deleted twice.
  ~ReportWindow() override { delete m_view; }
  CTavrinView* View() const { return m_view; }
  QAction* Add(int id, const QString& text, std::function<void()> run) {
    QAction* a = m_bar->addAction(text);
    a->setData(id);
    a->setObjectName(QString::number(id));
    // The view is the context object, so the connection ends with it and no command runs on a view
    // that is gone.
    QObject::connect(a, &QAction::triggered, m_view, [run = std::move(run)] { run(); });
    return a;
  }

 private:
  std::unique_ptr<CTavrinDoc> m_doc;
  QToolBar* m_bar;
  CTavrinView* m_view;
};

}  // namespace

// m_kolum is built from m_env, so m_env has to be declared before it, and m_env.app must not be
// null. The five callbacks are matched by position: plain box, error box, wait, open, log.
ReportDocuments::ReportDocuments(Env env)
    : m_env(std::move(env)),
      m_kolum(m_env.app->m_formPath, kCommonFileName,
              KolumHost{[this](const std::wstring& t) { PlainBox(t); }, [this](const std::wstring& t) { ErrorBox(t); },
                        [this](int pid) { return WaitKolum(pid); },
                        [this](const FormedFiles& f, const std::wstring& title) { return OpenFormed(f, title); },
                        [this](const std::wstring& t) { Log(t); }}) {}

ReportDocuments::~ReportDocuments() = default;

// A box supplied in Env takes the place of the message box; the same holds for ErrorBox.
void ReportDocuments::PlainBox(const std::wstring& text) {
  if (m_env.plainBox)
    m_env.plainBox(text);
  else
    QMessageBox::information(m_env.frame, QStringLiteral("Tavrin"), Q(text));
}

void ReportDocuments::ErrorBox(const std::wstring& text) {
  if (m_env.errorBox)
    m_env.errorBox(text);
  else
    QMessageBox::critical(m_env.frame, QStringLiteral("Tavrin"), Q(text));
}

void ReportDocuments::Log(const std::wstring& text) { m_env.app->m_log.PutErr(text); }

void ReportDocuments::Install() {
  CMainFrame* frame = m_env.frame;
  frame->SetCommand(kCmdNew, [this] { NewDocument(); });
  frame->SetCommand(kCmdOpen, [this] {
    const QString file = QFileDialog::getOpenFileName(m_env.frame, QString(), QString(),
                                                      QStringLiteral("Отчеты (*.txt *.tbl *.tmp *.rtf);;Все файлы (*)"));
    if (!file.isEmpty()) OpenFile(std::filesystem::path(file.toStdString()));
  });
  // Handlers are set for all slots at once, even those without a file yet; the menu entries made
  // later by ShowRecentFiles find them by number.
  for (std::size_t i = 0; i < RecentFiles::kSize; ++i)
    frame->SetCommand(kCmdRecentFile1 + static_cast<int>(i), [this, i] {
      // The slot number is captured and not the path, so each click reads the list as it is now,
      // and a slot past its end does nothing. OpenFile gets a path of its own, which the
      // reordering in Remember cannot change.
      const auto& files = m_env.app->m_recentFiles.Files();
      if (i < files.size()) OpenFile(std::filesystem::path(ToUtf8(files[i])));
    });
  frame->SetCommand(kCmdStatLift, [this] { RunStatLift(); });
}

std::optional<ExitStatus> ReportDocuments::WaitKolum(int pid) {
  // The frame stays painted and the box answers while the wait runs on its own thread.
  m_env.frame->setEnabled(false);
  // Minimum and maximum of 0 give a busy bar, as the length of the run is unknown. It appears only
  // after half a second, so short runs do not flash it.
  QProgressDialog progress(QStringLiteral("Формирование печатной формы..."), QStringLiteral("Прервать"), 0, 0);
  progress.setWindowTitle(QStringLiteral("Tavrin"));
  progress.setMinimumDuration(500);
  m_progress = &progress;
  // Guards ended, givenUp and status, which the waiting thread and the cancel handler share.
  std::mutex lock;
  bool ended = false, givenUp = false;
  ExitStatus status;
  QEventLoop loop;
  connect(&progress, &QProgressDialog::canceled, &loop, [&] {
    std::lock_guard hold(lock);
    // A process number may be reused once its process has been waited for, so a cancel after the
    // end kills nothing. If KillProgram fails, givenUp stays false: the operator can press again,
    // and otherwise the real exit status is returned. The handler does not quit the loop, since
    // that is left to the waiter.
    if (!ended && !givenUp) givenUp = KillProgram(pid);
  });
  std::thread waiter([&] {
    const ExitStatus s = WaitForExit(pid, kKolumDeadline);
    {
      std::lock_guard hold(lock);
      ended = true;
      status = s;
    }
    // The quit is queued and not called directly, because a program that ends at once could
    // otherwise quit the loop before exec() has started, and the loop would then never end.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // The thread uses locals of this function by reference, so it must be finished before they go.
  // After the join, givenUp and status can be read without the lock.
  waiter.join();
  // m_progress points at a local box and must not outlive it.
  m_progress = nullptr;
  m_env.frame->setEnabled(true);
  // nullopt says that the operator broke the run off, as distinct from any status of the program
  // itself.
  if (givenUp) return std::nullopt;
  return status;
}

// Called back by m_kolum during a run, and it calls RunSide on the same object in turn, so m_kolum
// must bear being entered again from its own callback.
bool ReportDocuments::OpenFormed(const FormedFiles& files, const std::wstring& title) {
  auto doc = std::make_unique<CTavrinDoc>();
  if (!doc->Load(files.output, FormPathObjects(m_env.app->m_formPath), [this](const std::wstring& t) { Log(t); })) {
    PlainBox(ResText(kStrOpenFailed) + files.output.wstring());
    return false;
  }
  // Reached only after a successful load; on failure the document is dropped without having taken
  // the files.
  doc->TakeFormed(files);
  doc->SetTitle(title);
  // The page header and footer the view prints come from their own forms, when the report's
  // form has them.
  if (doc->Layout().header > 0) m_kolum.RunSide(files, L"_top");
  if (doc->Layout().footer > 0) m_kolum.RunSide(files, L"_bottom");
  // The layout is read and the side forms are run before this move, after which doc is null.
  AddWindow(std::move(doc));
  return true;
}

CTavrinView* ReportDocuments::NewDocument() { return AddWindow(std::make_unique<CTavrinDoc>()); }

CTavrinView* ReportDocuments::OpenFile(const std::filesystem::path& file) {
  auto doc = std::make_unique<CTavrinDoc>();
  if (!doc->Load(file, FormPathObjects(m_env.app->m_formPath), [this](const std::wstring& t) { Log(t); })) {
    PlainBox(ResText(kStrOpenFailed) + file.wstring());
    return nullptr;
  }
  // The file is remembered only after it has loaded, so one that cannot be opened does not enter
  // the recent list.
  Remember(file);
  return AddWindow(std::move(doc));
}

bool ReportDocuments::Save(CTavrinView& view, bool askName) {
  CTavrinDoc& doc = view.Doc();
  // A generated report has no name chosen by the operator, so its path is treated as empty and
  // even a plain save asks for one.
  std::filesystem::path file = doc.Generated() ? std::filesystem::path() : doc.Path();
  if (askName || file.empty()) {
    const QString chosen = QFileDialog::getSaveFileName(&view, QString(), Q(doc.Title()),
                                                        QStringLiteral("Отчеты (*.txt);;RTF (*.rtf);;Все файлы (*)"));
    // Cancelling the file dialog returns false without a message, the same value as a failed
    // write, which does show one.
    if (chosen.isEmpty()) return false;
    file = chosen.toStdString();
  }
  if (!doc.Store(file)) {
    PlainBox(L"Ошибка при записи файла " + file.wstring());
    return false;
  }
  Remember(file);
  return true;
}

void ReportDocuments::Remember(const std::filesystem::path& file) {
  m_env.app->m_recentFiles.Add(file.wstring());
  // The list is saved at each change and the menu is rebuilt from it, so profile, list and menu
  // agree.
  m_env.app->m_recentFiles.Save(m_env.app->m_profile);
  m_env.frame->ShowRecentFiles(m_env.app->m_recentFiles.Files());
}

CTavrinView* ReportDocuments::AddWindow(std::unique_ptr<CTavrinDoc> doc) {
  // The title is copied here because doc is moved into the window on the next line.
  const std::wstring title = doc->Title().empty() ? L"Отчет" : doc->Title();
  auto* window = new ReportWindow(std::move(doc), m_env.plainBox);
  CTavrinView* view = window->View();
  window->Add(57603, QStringLiteral("Сохранить"), [this, view] { Save(*view, false); });
  window->Add(57604, QStringLiteral("Сохранить как..."), [this, view] { Save(*view, true); });
  window->Add(57607, QStringLiteral("Печать..."), [view] { view->OnFilePrint(); });
  window->Add(57608, QStringLiteral("Печать без диалога"), [view] { view->OnFilePrintDirect(); });
  window->Add(57609, QStringLiteral("Пред&варительный просмотр"), [view] { view->OnFilePrintPreview(); });
  window->Add(10139, QStringLiteral("Параметры печатной страницы"), [view] { view->OnPageSetup(); });
  window->Add(10142, QStringLiteral("Жирный шрифт"), [view] { view->OnBold(); });
  window->Add(10145, QStringLiteral("Наклонный шрифт"), [view] { view->OnItalic(); });
  window->Add(10143, QStringLiteral("Подчеркнутый шрифт"), [view] { view->OnUnderline(); });
  window->Add(10144, QStringLiteral("Цвет шрифта"), [view] { view->OnColor(); });
  window->Add(10146, QStringLiteral("Влево"), [view] { view->OnAlign(Qt::AlignLeft); });
  window->Add(10147, QStringLiteral("Центрирование"), [view] { view->OnAlign(Qt::AlignHCenter); });
  window->Add(10148, QStringLiteral("Вправо"), [view] { view->OnAlign(Qt::AlignRight); });
  window->Add(10149, QStringLiteral("Список"), [view] { view->OnBullet(); });
  window->Add(10150, QStringLiteral("&Абзац"), [view] { view->OnParagraph(); });
  window->Add(10151, QStringLiteral("Вставить &объект..."), [view] { view->OnInsertObject(); });
  auto* frame = new CChildFrame;
  // The frame takes the window as its widget, so closing it deletes the frame, the window, the
  // view and at last the document. Since a QMdiSubWindow is passed to addSubWindow, the area uses
  // it as it is and does not wrap it in another.
  frame->setWidget(window);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setWindowTitle(Q(title));
  m_env.frame->Area()->addSubWindow(frame);
  frame->resize(760, 520);
  frame->show();
  view->setFocus();
  return view;
}

std::vector<CTavrinView*> ReportDocuments::Views() const {
  std::vector<CTavrinView*> views;
  for (QMdiSubWindow* sub : m_env.frame->Area()->subWindowList())
    if (auto* window = dynamic_cast<ReportWindow*>(sub->widget())) views.push_back(window->View());
  return views;
}

void ReportDocuments::RunStatLift() {
  StatLiftEnv env;
  env.root = &m_env.app->Root();
  env.log = &m_env.app->m_log;
  // The dialog only supplies the data: RunKolum forms the report, and the callbacks given to
  // m_kolum do the waiting and open the result as a window.
  env.formReport = [this](CReportData& data) {
    m_kolum.RunKolum(data, L"StatLift", ResText(kStrStatLiftTitle));
  };
  CStatLift dialog(std::move(env));
  // exec() blocks until the dialog closes, so the local dialog and the `this` held by its callback
  // stay valid for as long as it is in use.
  dialog.exec();
}

}  // namespace vexo::tavrin
