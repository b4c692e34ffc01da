#include "console/lifttools/widgets/SvetraDlg.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "console/model/Lift.h"

namespace vexo::tooldlg {

namespace {
// The terminal's fonts at 96 dpi: 4.4 mm and 8.4 mm high.
constexpr int kKeyFontPx = 17, kDisplayFontPx = 32;

QFont Font(const char* family, int pixels) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}
}  // namespace

CSvetraDlg::CSvetraDlg(CLift& lift, ToolRegistry& registry, UnitToolParts parts, QWidget* parent)
    : CToolDialog(registry, parts.host, parent),
      m_parts(std::move(parts)),
      m_logic(lift, m_parts.timers ? *m_parts.timers : static_cast<IDialogTimers&>(*this), *this,
              [owner = m_parts.rights.get()](int right) { return owner && owner->HasLiftRight(right); }) {
  setObjectName(QStringLiteral("Svetra"));
  // "Arial" and "Courier New" as the installation has them.
  const QFont keyFont = Font("Liberation Sans", kKeyFontPx);
  m_display = new QPlainTextEdit;
  m_display->setObjectName(QString::number(SvetraLogic::kDisplay));
  m_display->setReadOnly(true);
  m_display->setFont(Font("Liberation Mono", kDisplayFontPx));
  m_display->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_display->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_display->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const QFontMetrics metrics(m_display->font());
  m_display->setFixedSize(metrics.horizontalAdvance(QString(16, QLatin1Char('M'))) + 16, 2 * metrics.lineSpacing() + 16);

  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  const auto& keys = SvetraLogic::Keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const SvetraLogic::Key& k = keys[i];
    views::COwnerKey* key = nullptr;
    if (k.id == SvetraLogic::kShiftKey) {
      key = new views::CShiftSvetra;
    } else if (SvetraLogic::TwoFunction(k.id)) {
      auto* two = new views::CTwoFuncSvetra(m_parts.rights.get(), k.text1, k.text2, k.text3, k.id == SvetraLogic::kClearKey);
      m_twoFunc[k.id] = two;
      key = two;
    } else {
      key = new views::CFuncSvetra(k.text1);
    }
    key->setObjectName(QString::number(k.id));
    key->setFont(keyFont);
    key->setMinimumSize(80, 56);
    const int id = k.id;
    connect(key, &QAbstractButton::clicked, this, [this, id] { m_logic.OnKey(id); });
    m_keys[id] = key;
    grid->addWidget(key, static_cast<int>(i / 4), static_cast<int>(i % 4));
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_display, 0, Qt::AlignHCenter);
  layout->addLayout(grid);
  FilterAllKeys();

  Core().Subscribe(static_cast<std::uint32_t>(lift.IdDB));
  Attach();
  setWindowTitle(QString::fromStdWString(m_logic.Caption()));
  m_logic.Open();
}

CSvetraDlg::~CSvetraDlg() {
  Detach();
  m_logic.Close();
}

QAbstractButton* CSvetraDlg::Key(int id) const {
  const auto found = m_keys.find(id);
  return found == m_keys.end() ? nullptr : found->second;
}

void CSvetraDlg::OnUnitAnswers() {
  Core().DrainAnswers([this](const CMesLU& mes) { m_logic.OnAnswer(mes); });
}

void CSvetraDlg::ShowDisplay() { m_display->setPlainText(QString::fromStdWString(m_logic.Text())); }

void CSvetraDlg::ShowShift(bool shifted) {
  for (auto& [id, key] : m_twoFunc) {
    key->m_lit = shifted;
    key->update();
  }
}

}  // namespace vexo::tooldlg
