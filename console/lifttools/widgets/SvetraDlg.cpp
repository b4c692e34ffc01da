/*
 * Lays out a two-line display and a grid of keys and connects them to m_logic. A click goes to
 * OnKey, drained unit answers go to OnAnswer, and the display is refilled from the logic's text
 * whenever ShowDisplay is called. The base supplies the timers, the rights check, the subscription
 * and the error box.
 */
#include "console/lifttools/widgets/SvetraDlg.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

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

// The base must be complete before m_logic is built, because Timers() and HasRight() read the
// m_parts stored there.
CSvetraDlg::CSvetraDlg(CLift& lift, ToolRegistry& registry, UnitToolParts parts, QWidget* parent)
    : CUnitKeysDlg(registry, std::move(parts), parent), m_logic(lift, Timers(), *this, HasRight()) {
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
  // Room for 16 characters on two lines, plus 16 pixels for the frame and margins. With an M 19
  // pixels wide the width is 16 * 19 + 16 = 320.
  m_display->setFixedSize(metrics.horizontalAdvance(QString(16, QLatin1Char('M'))) + 16,
                          2 * metrics.lineSpacing() + 16);

  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  const auto& keys = SvetraLogic::Keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const SvetraLogic::Key& k = keys[i];
    views::COwnerKey* key = nullptr;
    if (k.id == SvetraLogic::kShiftKey) {
      key = new views::CShiftSvetra;
    } else if (SvetraLogic::TwoFunction(k.id)) {
      auto* two = new views::CTwoFuncSvetra(m_parts.rights.get(), k.text1, k.text2, k.text3,
                                            k.id == SvetraLogic::kClearKey);
      // Kept by id as well, so that ShowShift can light all the two-function keys together.
      m_twoFunc[k.id] = two;
      key = two;
    } else {
      key = new views::CFuncSvetra(k.text1);
    }
    key->setFont(keyFont);
    key->setMinimumSize(80, 56);
    // Four keys to a row in the order of Keys(): index 6 lands in row 1, column 2.
    AddKey(*grid, static_cast<int>(i / 4), static_cast<int>(i % 4), k.id, key,
           [this](int pressed) { m_logic.OnKey(pressed); });
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_display, 0, Qt::AlignHCenter);
  layout->addLayout(grid);
  // Start may throw on a failed subscription, so the logic opens only after it, with the display
  // and keys already in place.
  Start(lift, m_logic.Caption());
  m_logic.Open();
}

CSvetraDlg::~CSvetraDlg() {
  // Detached first, so that no further answers are posted while the logic closes.
  Detach();
  m_logic.Close();
}

void CSvetraDlg::OnUnitAnswers() {
  Core().DrainAnswers([this](const CMesLU& mes) { m_logic.OnAnswer(mes); });
}

void CSvetraDlg::ShowDisplay() { m_display->setPlainText(QString::fromStdWString(m_logic.Text())); }

}  // namespace vexo::tooldlg
