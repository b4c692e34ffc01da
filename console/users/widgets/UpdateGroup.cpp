/*
 * Edits a lift group's name and note. The constructor copies both texts from the group into the
 * fields, and each later text change is reported to m_close. OnOK hands m_close a way to ask the
 * operator and a step that stores, then ends the dialog by the outcome. The cancel button ends it
 * directly with 2 and leaves the group untouched.
 */
#include "console/users/widgets/UpdateGroup.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "common/link/errors/ErrorXML.h"
#include "console/users/TabUserDisp.h"
#include "platform/text/Format.h"

namespace {
constexpr int kMaxChars = 255;
constexpr std::uint32_t kStrCaption = 34183;
}  // namespace

CUpdateGroup::CUpdateGroup(CGroupDisp& group, vexo::UserBoxes& boxes, QWidget* parent)
    : QDialog(parent),
      m_group(group),
      m_boxes(boxes),
      m_name(new QLineEdit(this)),
      m_comm(new QLineEdit(this)) {
  m_name->setObjectName(QStringLiteral("1015"));
  m_comm->setObjectName(QStringLiteral("1016"));
  for (QLineEdit* e : {m_name, m_comm}) {
    // The limit holds for setText as well as for typing, so it covers the texts filled in below.
    e->setMaxLength(kMaxChars);
    connect(e, &QLineEdit::textChanged, this, [this] { m_close.Changed(); });
  }
  {
    // Both setText calls emit textChanged through the connections made above, so they run inside
    // the Filling scope to be told apart from the operator's edits.
    vexo::EditorClose::Filling fill(m_close);
    m_name->setText(QString::fromStdWString(group.Name));
    m_comm->setText(QString::fromStdWString(group.Comm));
  }
  setWindowTitle(QString::fromStdWString(vexo::Format(StrFromRes(kStrCaption), group.Number)));
  auto* ok = new QPushButton(QStringLiteral("Сохранить"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отменить"), this);
  cancel->setObjectName(QStringLiteral("2"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QFormLayout(this);
  layout->addRow(QStringLiteral("Наименование"), m_name);
  layout->addRow(QStringLiteral("Примечание"), m_comm);
  layout->addRow(buttons);
  connect(ok, &QPushButton::clicked, this, &CUpdateGroup::OnOK);
  connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

void CUpdateGroup::OnOK() {
  using Outcome = vexo::EditorClose::Outcome;
  const Outcome outcome =
      m_close.Close([this](const std::wstring& text) { return m_boxes.AskYesNoCancel(text); },
                    [this] {
                      // The fields reach the group only in this step, so a discarded or cancelled
                      // close leaves it as it was.
                      m_group.Name = m_name->text().toStdWString();
                      m_group.Comm = m_comm->text().toStdWString();
                      m_group.m_modified = true;
                      m_group.XMLSave();
                      return true;
                    });
  // Any other outcome falls through, and the dialog stays open with the typed text.
  if (outcome == Outcome::kStored) done(1);
  if (outcome == Outcome::kDiscarded) done(2);
}

void CUpdateGroup::closeEvent(QCloseEvent* e) {
  // The close box takes the road of OK; the dialog goes only when that ends it.
  e->ignore();
  OnOK();
}
