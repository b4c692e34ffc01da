/*
 * Builds the two forms of the console's common settings on top of a shared base. AddCommon makes
 * the rows both forms have, a derived constructor may add its own, and Open then adds the buttons
 * and has the logic fill the controls. The logic sees the form through control numbers, so a row
 * must be created before Open for the fill to reach it. Changes go to the logic's Changed, and
 * closing goes through its OnOK.
 */
#include "console/config/widgets/RootDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "console/model/RootB.h"

namespace rt = vexo::rt;

namespace vexo {

// The change callback ignores the control number, as a change anywhere counts the same. It uses
// m_logic, which is built after the base class, so it must not run during the base's constructor.
RootDialogBase::RootDialogBase(CRootB& root, bool tune, std::function<void()> resetErrPos, DialogBoxes* boxes,
                               QWidget* parent)
    : EditorDialog(
          QStringLiteral("Общие параметры"), boxes, [this](int) { m_logic.Changed(); }, parent),
      m_logic(root, tune, std::move(resetErrPos)) {}

void RootDialogBase::AddCommon() {
  Row(QStringLiteral("Наименование"), AddEdit(rt::kName));
  QLineEdit* guid = AddEdit(rt::kGuid);
  // Shown for reading and copying; the user can't type in it.
  guid->setReadOnly(true);
  Row(QStringLiteral("GUID"), guid);
  Row(QStringLiteral("Время включения ГГС (сек)"), AddEdit(rt::kTimeGGS));
  Row(QStringLiteral("Время диалога с ЛБ (сек)"), AddEdit(rt::kTimeDriv));
  Row(AddCheck(rt::kOnLift, QStringLiteral("Разрешить запитывать лифты")));
  Row(AddCheck(rt::kLockOut, QStringLiteral("Запрет выхода оператора")));
  Row(AddCheck(rt::kOnTimer, QStringLiteral("Включение будильника на:")), AddTime(rt::kTimer));
  Row(AddCheck(rt::kAvtoOpen, QStringLiteral("Автоматически открывать список непросмотренных")));
  Row(AddCheck(rt::kAvtoClose, QStringLiteral("Автоматически закрывать список непросмотренных")));
  Row(AddCheck(rt::kDisGrad, QStringLiteral("Запретить групповое плавное отключение лифтов")));
  Row(AddCheck(rt::kDisServKey, QStringLiteral("Запретить просмотр сервисных ключей")));
  // Index 0 is the identifier and index 1 the address, so the order of the texts must stay.
  Row(AddList(rt::kAdrLift, {QStringLiteral("в журнале выдавать идентификатор лифта"),
                             QStringLiteral("в журнале выдавать адрес лифта")}));
}

// Has to be the last step of a derived constructor. The same function serves as all three ends, so
// whichever way the dialog is closed, OnOK of the logic is run.
void RootDialogBase::Open() {
  AddButtons(QStringLiteral("Отменить"), true);
  const End ok = [this] { return m_logic.OnOK(*this, Boxes()); };
  SetEnds(ok, ok, ok);
  m_logic.OnInitDialog(*this);
}

}  // namespace vexo

EditRoot::EditRoot(CRootB& root, std::function<void()> resetErrPos, vexo::DialogBoxes* boxes, QWidget* parent)
    : RootDialogBase(root, false, std::move(resetErrPos), boxes, parent) {
  AddCommon();
  const std::pair<int, const char*> notify[] = {
      {rt::kGCM, "Посылать оповещения о вызове на AZarvo,iZarvo"},
      {rt::kPush, "Посылать всплывающие уведомления о событиях"},
      {rt::kEmail, "Посылать email сообщения о событиях"},
      {rt::kPost, "Посылать HTTP POST уведомления о событиях"},
      {rt::kTelegr, "Посылать уведомления о событиях в VEXOAlertBot"}};
  // The layout is worked out once from the two flags as they are when the dialog opens.
  const vexo::RootEditLayout layout = vexo::RootLayout(root.UseCloud, root.UseDomain);
  for (const auto& [id, text] : notify) {
    QCheckBox* box = AddCheck(id, QString::fromUtf8(text));
    Row(box);
    // Hidden boxes are still created, so their numbers remain known to the form. Showing comes
    // after Row, because Qt opens a widget without a parent as a window of its own.
    box->setVisible(layout.notifyShown);
  }
  QStringList intervals;
  for (const auto& item : vexo::IntervalItems()) intervals << QString::fromStdWString(item);
  Row(QStringLiteral("Интервал запроса статистики приводов"), AddList(rt::kInterval, intervals));
  auto* periods = new QGroupBox(QStringLiteral("Время хранения информации в днях (0 - не ограниченно)"));
  auto* grid = new QGridLayout(periods);
  const std::pair<int, const char*> days[] = {{rt::kSavCheck, "Состояние контр. точек в момент аварии "},
                                              {rt::kSavEvents, "Журнал событий"},
                                              {rt::kSavVoice, "Голосовые переговоры"},
                                              {rt::kSavStat, "Статистика работы приводов"}};
  int row = 0;
  for (const auto& [id, text] : days) {
    grid->addWidget(new QLabel(QString::fromUtf8(text)), row, 0);
    grid->addWidget(AddEdit(id), row++, 1);
    // The field has to be registered by AddEdit before it can be enabled or disabled by number.
    Enable(id, layout.periodsEnabled);
  }
  Row(periods);
  Row(QStringLiteral("Час суток первой проверки простоя лифтов"), AddEdit(rt::kFirstTest));
  Row(QStringLiteral("Час суток второй проверки простоя лифтов"), AddEdit(rt::kSecondTest));
  Enable(rt::kName, layout.nameEnabled);
  Open();
}

// The short form: the common rows and nothing else. The true tells the logic which of the two
// forms it serves; EditRoot passes false.
CEditRootTune::CEditRootTune(CRootB& root, std::function<void()> resetErrPos, vexo::DialogBoxes* boxes,
                             QWidget* parent)
    : RootDialogBase(root, true, std::move(resetErrPos), boxes, parent) {
  AddCommon();
  Open();
}
