#include "console/lifttools/widgets/ServikDlg.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "console/model/Lift.h"

namespace vexo::tooldlg {

namespace {
// The keypad's rows as the template places them.
constexpr int kRows[4][4] = {
    {2001, 2005, 2006, 2007}, {2002, 2008, 2009, 2010}, {2003, 2011, 2012, 2013}, {2004, 2014, 2015, 2016}};
}  // namespace

void FailToolAndClose(CToolDialog& dialog, const UnitToolParts& parts, const std::wstring& text) {
  if (parts.errorBox)
    parts.errorBox(text);
  else
    QMessageBox::critical(&dialog, dialog.windowTitle(), QString::fromStdWString(text));
  dialog.OnCancel();
}

CServikDlg::CServikDlg(CLift& lift, ToolRegistry& registry, UnitToolParts parts, QWidget* parent)
    : CToolDialog(registry, parts.host, parent),
      m_parts(std::move(parts)),
      m_logic(lift, m_parts.timers ? *m_parts.timers : static_cast<IDialogTimers&>(*this), *this,
              [owner = m_parts.rights.get()](int right) { return owner && owner->HasLiftRight(right); }) {
  setObjectName(QStringLiteral("Servik"));
  m_display = new views::CDisplay;
  m_display->setObjectName(QString::number(ServikLogic::kDisplay));
  m_display->setMinimumHeight(90);
  std::map<int, ServikLogic::KeyTexts> texts;
  for (const auto& k : m_logic.Keys()) texts.emplace(k.id, k);
  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const int id = kRows[r][c];
      views::COwnerKey* key = nullptr;
      if (id == ServikLogic::kShiftKey) {
        key = new views::CShift;
      } else if (id == 2002 || id == 2003) {
        const auto& t = texts.at(id);
        key = new views::CFunc(t.upper1, t.upper2, t.lower1);
      } else {
        const auto& t = texts.at(id);
        auto* two = new views::CTwoFunc(m_parts.rights.get(), t.upper1, t.upper2, t.lower1, t.lower2, t.marked);
        m_twoFunc[id] = two;
        key = two;
      }
      key->setObjectName(QString::number(id));
      key->setMinimumSize(70, 52);
      connect(key, &QAbstractButton::clicked, this, [this, id] { m_logic.OnKey(id); });
      m_keys[id] = key;
      grid->addWidget(key, r, c);
    }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_display);
  layout->addLayout(grid);
  FilterAllKeys();

  Core().Subscribe(static_cast<std::uint32_t>(lift.IdDB));
  Attach();
  setWindowTitle(QString::fromStdWString(m_logic.Caption()));
  m_logic.Open();
}

CServikDlg::~CServikDlg() {
  Detach();
  m_logic.Close();
}

QAbstractButton* CServikDlg::Key(int id) const {
  const auto found = m_keys.find(id);
  return found == m_keys.end() ? nullptr : found->second;
}

void CServikDlg::OnUnitAnswers() {
  Core().DrainAnswers([this](const CMesLU& mes) { m_logic.OnAnswer(mes); });
}

void CServikDlg::FailAndClose(const std::wstring& text) { FailToolAndClose(*this, m_parts, text); }

void CServikDlg::ShowDisplay() {
  const ServikLogic::Display& d = m_logic.Screen();
  m_display->m_graphic = d.chart;
  m_display->m_rows = d.rows;
  m_display->m_letter = d.letter;
  m_display->m_value = d.selected;
  m_display->SetText1(d.line1);
  m_display->SetText2(d.line2);
}

void CServikDlg::ShowShift(bool shifted) {
  for (auto& [id, key] : m_twoFunc) {
    key->m_lit = shifted;
    key->update();
  }
}

void CServikDlg::Relabel(const ServikLogic::KeyTexts& texts) {
  if (const auto found = m_twoFunc.find(texts.id); found != m_twoFunc.end()) {
    found->second->SetTexts(texts.upper1, texts.lower1, texts.lower2);
    found->second->update();
  }
}

}  // namespace vexo::tooldlg
