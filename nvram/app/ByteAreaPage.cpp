/*
 * Lays out the scrollable first page from a constant table and keeps its Qt controls in step with
 * a page model. A user action is first stored in the model's record for that control, then handled
 * by the model's OnCommand, and Sync finally paints the whole model state back onto the controls.
 * New images and enable changes take the same path: change the model, then call Sync. Controls
 * therefore hold no state of their own, and a value set only on a widget is lost at the next Sync.
 */
#include "nvram/app/ByteAreaPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace vexo::nvram {

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// Chooses the widget class that Build creates and the signal it listens to.
enum class Kind { kLabel, kEdit, kCheck, kCombo };
// One row of the layout. The id is the key into the page model and is also stored on the widget as
// its controlId property; the rectangle is in dialog units and is scaled in Build.
struct Place {
  int id;
  Kind kind;
  int x, y, width, height;
};

// The page's layout in dialog units.
constexpr Place kLayout[] = {
    {bp::kTable, Kind::kCheck, 11, 7, 290, 20},      {bp::kLegend, Kind::kLabel, 314, 10, 175, 14},
    {17189, Kind::kLabel, 11, 36, 169, 10},          {bp::kVersion, Kind::kEdit, 183, 34, 83, 14},
    {17190, Kind::kLabel, 11, 52, 169, 10},          {bp::kOut1, Kind::kCombo, 183, 50, 200, 14},
    {17191, Kind::kLabel, 11, 68, 169, 10},          {bp::kReversals, Kind::kCombo, 183, 66, 83, 14},
    {17312, Kind::kLabel, 11, 84, 169, 10},          {bp::kCanPower, Kind::kCombo, 183, 82, 200, 14},
    {17193, Kind::kLabel, 11, 100, 124, 10},         {17307, Kind::kCombo, 140, 98, 40, 14},
    {17236, Kind::kCombo, 183, 98, 200, 14},         {17161, Kind::kCheck, 387, 100, 105, 10},
    {17195, Kind::kLabel, 11, 116, 124, 10},         {17308, Kind::kCombo, 140, 114, 40, 14},
    {17237, Kind::kCombo, 183, 114, 200, 14},        {17167, Kind::kCheck, 387, 116, 105, 10},
    {17197, Kind::kLabel, 11, 132, 124, 10},         {17309, Kind::kCombo, 140, 130, 40, 14},
    {17238, Kind::kCombo, 183, 130, 200, 14},        {17168, Kind::kCheck, 387, 132, 105, 10},
    {17199, Kind::kLabel, 11, 148, 124, 10},         {17310, Kind::kCombo, 140, 146, 40, 14},
    {17239, Kind::kCombo, 183, 146, 200, 14},        {17169, Kind::kCheck, 387, 148, 105, 10},
    {17201, Kind::kLabel, 11, 164, 169, 10},         {bp::kFloors, Kind::kCombo, 183, 162, 83, 14},
    {17203, Kind::kLabel, 11, 180, 169, 10},         {bp::kSpeakerEdit, Kind::kEdit, 183, 178, 83, 14},
    {bp::kSpeakerTest, Kind::kCheck, 271, 180, 110, 10},
    {17205, Kind::kLabel, 11, 196, 169, 10},         {bp::kAbl, Kind::kCombo, 183, 194, 200, 14},
    {bp::kAblInverse, Kind::kCheck, 387, 196, 105, 10},
    {17206, Kind::kLabel, 11, 212, 169, 10},         {bp::kGroupEdit, Kind::kEdit, 183, 210, 83, 14},
    {bp::kGroupAuto, Kind::kCheck, 270, 212, 220, 10},
    {17207, Kind::kLabel, 11, 228, 169, 33},         {bp::kHorns, Kind::kCheck, 183, 228, 85, 10},
    {bp::kCallTaken, Kind::kCheck, 270, 228, 200, 10},
    {bp::kFloorCalls, Kind::kCheck, 183, 244, 85, 10},
    {bp::kMusic, Kind::kCheck, 270, 244, 200, 10},
    {17208, Kind::kLabel, 11, 261, 169, 10},         {bp::kReserve14, Kind::kEdit, 183, 259, 83, 14},
    {17209, Kind::kLabel, 11, 278, 169, 10},         {bp::kReserve15, Kind::kEdit, 183, 276, 83, 14},
    {17210, Kind::kLabel, 11, 293, 169, 10},         {bp::kReserve16, Kind::kEdit, 183, 291, 83, 14},
    {bp::kHiddenCombo, Kind::kCombo, 294, 283, 60, 14},
    {17175, Kind::kCheck, 11, 307, 420, 10},         {17176, Kind::kCheck, 11, 323, 420, 10},
    {17177, Kind::kCheck, 11, 339, 420, 10},         {17178, Kind::kCheck, 11, 355, 420, 10},
    {17247, Kind::kLabel, 11, 373, 169, 10},         {17243, Kind::kCombo, 200, 371, 111, 14},
    {17179, Kind::kCheck, 11, 387, 420, 10},         {17180, Kind::kCheck, 11, 403, 420, 10},
    {17181, Kind::kCheck, 11, 419, 420, 10},         {17182, Kind::kCheck, 11, 435, 420, 10},
    {17183, Kind::kCheck, 11, 451, 420, 10},         {17184, Kind::kCheck, 11, 467, 420, 10},
    {17185, Kind::kCheck, 11, 483, 420, 10},
    {17251, Kind::kLabel, 11, 501, 169, 10},         {17250, Kind::kCombo, 200, 499, 78, 14},
    {17249, Kind::kLabel, 11, 517, 169, 10},         {17245, Kind::kCombo, 200, 515, 111, 14},
    {17297, Kind::kLabel, 11, 530, 169, 16},         {17246, Kind::kCombo, 200, 530, 78, 14},
};

// A drop-down list that says when its list opens and closes.
class PageCombo final : public QComboBox {
 public:
  PageCombo(std::function<void(bool)> onList, QWidget* parent) : QComboBox(parent), m_onList(std::move(onList)) {}
  void showPopup() override {
    // The opening is reported before the list shows and the closing after it has gone, so the flag
    // covers the whole time the list is on screen.
    if (m_onList) m_onList(true);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (m_onList) m_onList(false);
  }
  // The page is going: a list that closes now tells nobody.
  void Forget() { m_onList = nullptr; }

 private:
  // May be empty: both callers test it, and Forget relies on that.
  std::function<void(bool)> m_onList;
};

}  // namespace

// The model is built from m_parts because parts has already been moved from; this needs m_parts
// declared before m_state. The content size of 497 by 552 dialog units leaves room for the lowest
// row of kLayout, which ends at 530 + 16 = 546.
CByteAreaStructure::CByteAreaStructure(Parts parts, QWidget* parent)
    : CDlgScrollable(DlgUnitsOf(MelvikDialogFont()).Size(497, 552), &parts.model, parent),
      m_parts(std::move(parts)),
      m_state(BytePage::Parts{m_parts.model, m_parts.text, m_parts.unitType}) {
  // Built while the read completes: the legend stands only when the defaults were known then.
  m_state.SetLegend(m_parts.model.m_bDefaultsValid);
  // The page starts as not shown; showEvent and hideEvent switch this from then on.
  m_state.SetShown(false);
  Build();
  Sync();
}

CByteAreaStructure::~CByteAreaStructure() {
  // The controls outlive the page's members, and a combo closes its list as it goes.
  for (const auto& [id, w] : m_controls)
    if (auto* combo = dynamic_cast<PageCombo*>(w)) combo->Forget();
  // The flag belongs to the owner and outlives the page. The combos have just been silenced, so a
  // list still open here would otherwise leave it true and the window would go on ignoring the
  // wheel.
  if (m_parts.comboListOpen) *m_parts.comboListOpen = false;
}

// Makes one widget per row of kLayout and registers it in m_controls, which Sync walks. Creation
// order is also Qt's default tab order, so moving rows changes keyboard navigation. Ids must be
// unique, since a second row with the same id would replace the first in the map.
void CByteAreaStructure::Build() {
  const DlgUnits du = DlgUnitsOf(MelvikDialogFont());
  // One validator, owned by the page, serves the numeric fields. It also accepts an empty text, so
  // a field can be cleared, and it sets no upper limit.
  const QRegularExpressionValidator* digits =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  for (const Place& p : kLayout) {
    QWidget* w = nullptr;
    const int id = p.id;
    switch (p.kind) {
      case Kind::kLabel: {
        auto* label = new QLabel(Contents());
        // Only labels taller than one line wrap and align to the top: 17207 with height 33 and
        // 17297 with height 16.
        label->setWordWrap(p.height > 14);
        label->setAlignment(Qt::AlignLeft | (p.height > 14 ? Qt::AlignTop : Qt::AlignVCenter));
        w = label;
        break;
      }
      case Kind::kEdit: {
        auto* edit = new QLineEdit(Contents());
        if (id != bp::kVersion) edit->setValidator(digits);
        // textEdited comes from typing and not from setText, so Sync does not trigger it. The new
        // text must be stored before Act, whose Sync would otherwise put the old text back.
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
          m_state.At(id).text = text.toStdWString();
          Act(id, bp::Note::kUpdate);
        });
        w = edit;
        break;
      }
      case Kind::kCheck: {
        auto* check = new QCheckBox(Contents());
        // clicked is used rather than toggled because setChecked in Sync emits toggled.
        connect(check, &QCheckBox::clicked, this, [this, id](bool on) {
          m_state.At(id).checked = on;
          Act(id, bp::Note::kClicked);
        });
        w = check;
        break;
      }
      case Kind::kCombo: {
        auto* combo = new PageCombo([this, id](bool open) { ListOpen(id, open); }, Contents());
        // activated reports a user's choice, even of the entry already selected, and is not
        // emitted by setCurrentIndex.
        connect(combo, &QComboBox::activated, this, [this, id](int index) {
          m_state.At(id).selected = index;
          Act(id, bp::Note::kSelChange);
        });
        w = combo;
        break;
      }
    }
    w->setGeometry(du.Rect(p.x, p.y, p.width, p.height));
    // Lets code that holds only the page widget find a control by its id.
    w->setProperty("controlId", id);
    m_controls[id] = w;
  }
  // The table switch reads at a glance: a font whose cell, not its letters, is 20 pixels high.
  QFont big = m_controls.at(bp::kTable)->font();
  // Tries sizes downwards and keeps the first that fits; if none does, 9 pixels remain. With a
  // line height of 1.25 times the size, 17 gives about 21 and 16 gives 20, so 16 is kept.
  for (int size = 20; size > 8; --size) {
    big.setPixelSize(size);
    if (QFontMetrics(big).height() <= 20) break;
  }
  m_controls.at(bp::kTable)->setFont(big);
}

QWidget* CByteAreaStructure::Control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// Passes a list's state to both the page model and the window's flag, but only for the combos the
// model tracks.
void CByteAreaStructure::ListOpen(int id, bool open) {
  if (!BytePage::TracksListOpen(id)) return;
  m_state.m_comboOpen = open;
  if (m_parts.comboListOpen) *m_parts.comboListOpen = open;
}

// The common end of the control signals, called after the new value is in the model. The guard
// drops signals that Sync itself causes, which would otherwise be handled as user actions.
void CByteAreaStructure::Act(int id, bp::Note note) {
  if (m_syncing) return;
  m_state.OnCommand(id, note);
  Sync();
  RefreshHighlights();
}

void CByteAreaStructure::Refresh(const NvramImage& image) {
  std::optional<std::uint16_t> word0;
  // Stays empty when no source was given or the word has not arrived; the model is told so rather
  // than given a zero.
  if (m_parts.word0) word0 = m_parts.word0();
  m_state.ShowImage(image, word0);
  Sync();
}

void CByteAreaStructure::EnableTable(bool on) {
  m_state.EnableTable(on);
  Sync();
}

void CByteAreaStructure::SetLabelTexts() {
  m_state.SetLabelTexts();
  Sync();
}

void CByteAreaStructure::DisableTableSwitch() {
  // Set in the model and not on the widget, because Sync takes the enabled state from there.
  m_state.At(bp::kTable).enabled = false;
  Sync();
}

void CByteAreaStructure::Sync() {
  m_syncing = true;
  for (const auto& [id, w] : m_controls) {
    const BytePage::Control& c = m_state.At(id);
    w->setVisible(c.visible);
    w->setEnabled(c.enabled);
    // Strike-out is only added here, never taken away again.
    if (c.struck && !w->font().strikeOut()) SetStrikeOutFont(w);
    const QString text = Q(c.text);
    if (auto* label = qobject_cast<QLabel*>(w)) {
      // An empty model text means the widget keeps the text it has.
      if (!c.text.empty()) label->setText(text);
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
      if (!c.text.empty()) check->setText(text);
      check->setChecked(c.checked);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // setText moves the cursor to the end, so writing an equal text back would disturb typing in
      // the middle of a field.
      if (edit->text() != text) edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      const QSignalBlocker block(combo);
      ItemList& shown = m_shownItems[id];
      // The list is refilled only when its items changed. Clearing loses the selection, so the
      // index is set afterwards in either case.
      if (shown != c.items) {
        combo->clear();
        for (const ListItem& item : c.items) combo->addItem(Q(item.text), item.datum);
        shown = c.items;
      }
      combo->setCurrentIndex(c.selected);
    }
  }
  m_syncing = false;
}

void CByteAreaStructure::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape close nothing and press no button.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // An accepted key does not travel on to the dialog, where QDialog would treat Escape as a
      // cancel.
      event->accept();
      return;
    default:
      CDlgScrollable::keyPressEvent(event);
  }
}

void CByteAreaStructure::showEvent(QShowEvent* event) {
  CDlgScrollable::showEvent(event);
  m_state.SetShown(true);
}

void CByteAreaStructure::hideEvent(QHideEvent* event) {
  CDlgScrollable::hideEvent(event);
  m_state.SetShown(false);
}

}  // namespace vexo::nvram
