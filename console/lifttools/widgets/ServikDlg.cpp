/*
 * Lays out a display and a four by four keypad and connects them to ServikLogic. A pressed key
 * goes to the logic as its id, and unit answers are drained into it; in return ShowDisplay copies
 * its screen to the widget and Relabel changes key texts. The widgets are built before the logic
 * is opened.
 */
#include "console/lifttools/widgets/ServikDlg.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace vexo::tooldlg {

namespace {
// The keypad's rows as the template places them.
constexpr int kRows[4][4] = {
    {2001, 2005, 2006, 2007}, {2002, 2008, 2009, 2010}, {2003, 2011, 2012, 2013}, {2004, 2014, 2015, 2016}};
}  // namespace

CServikDlg::CServikDlg(CLift& lift, ToolRegistry& registry, UnitToolParts parts, QWidget* parent)
    : CUnitKeysDlg(registry, std::move(parts), parent), m_logic(lift, Timers(), *this, HasRight()) {
  setObjectName(QStringLiteral("Servik"));
  m_display = new views::CDisplay;
  m_display->setObjectName(QString::number(ServikLogic::kDisplay));
  m_display->setMinimumHeight(90);
  std::map<int, ServikLogic::KeyTexts> texts;
  // Indexed by id for the lookups below, where at() throws if the logic has no texts for a key.
  for (const auto& k : m_logic.Keys()) texts.emplace(k.id, k);
  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Row 1, column 2, for example, is key 2009.
      const int id = kRows[r][c];
      views::COwnerKey* key = nullptr;
      if (id == ServikLogic::kShiftKey) {
        key = new views::CShift;
      } else if (id == 2002 || id == 2003) {
        const auto& t = texts.at(id);
        key = new views::CFunc(t.upper1, t.upper2, t.lower1);
      } else {
        const auto& t = texts.at(id);
        auto* two =
            new views::CTwoFunc(m_parts.rights.get(), t.upper1, t.upper2, t.lower1, t.lower2, t.marked);
        // Kept by id so that Relabel can find them; the shift and the two CFunc keys are not in
        // this map.
        m_twoFunc[id] = two;
        key = two;
      }
      key->setMinimumSize(70, 52);
      AddKey(*grid, r, c, id, key, [this](int pressed) { m_logic.OnKey(pressed); });
    }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_display);
  layout->addLayout(grid);
  Start(lift, m_logic.Caption());
  // Comes last because ShowDisplay uses m_display unchecked and Relabel needs the filled map.
  m_logic.Open();
}

CServikDlg::~CServikDlg() {
  Detach();
  m_logic.Close();
}

void CServikDlg::OnUnitAnswers() {
  Core().DrainAnswers([this](const CMesLU& mes) { m_logic.OnAnswer(mes); });
}

void CServikDlg::ShowDisplay() {
  const ServikLogic::Display& d = m_logic.Screen();
  m_display->m_graphic = d.chart;
  m_display->m_rows = d.rows;
  m_display->m_letter = d.letter;
  m_display->m_value = d.selected;
  m_display->SetText1(d.line1);
  m_display->SetText2(d.line2);
}

// Only three texts change; upper2 and the mark keep the values given at construction. An id
// outside the map is ignored.
void CServikDlg::Relabel(const ServikLogic::KeyTexts& texts) {
  if (const auto found = m_twoFunc.find(texts.id); found != m_twoFunc.end()) {
    found->second->SetTexts(texts.upper1, texts.lower1, texts.lower2);
    found->second->update();
  }
}

}  // namespace vexo::tooldlg
