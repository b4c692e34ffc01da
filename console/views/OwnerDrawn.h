#pragma once
// The self-drawn keys, display and signal grid of the lift-unit tool dialogs, and a push button
// with the console's hand cursor. They only draw and remember whether they are held down; the
// owner reacts to their clicks and sets their texts and data.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <QAbstractButton>
#include <QPushButton>

#include "console/views/CheckPoints.h"

class CUserRights;

namespace vexo::views {

// The hand cursor of the keys (cursor 218).
QCursor HandCursor();
// The row pictures of the check-point list: 12131 new record, 12130 marked record (16 x 16).
QPixmap CheckPointBitmap(int id);

// What a key's face shares: the pressed byte, the hand cursor while enabled, the rounded face
// with its bevel.
class COwnerKey : public QAbstractButton {
 public:
  explicit COwnerKey(QWidget* parent = nullptr);
  bool Pressed() const { return m_pressed; }
  QSize sizeHint() const override { return {80, 60}; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  virtual QColor Face() const { return Qt::white; }
  // Draws the texts or marks on the face, before the bevel.
  virtual void DrawFace(QPainter& p, const QRect& r) = 0;
  void DrawLines(QPainter& p, const QRect& r, const std::vector<KeyLine>& lines);

 private:
  void UpdateCursor();
  bool m_pressed = false;
};

class CFunc : public COwnerKey {
 public:
  CFunc(std::wstring t1, std::wstring t2 = {}, std::wstring t3 = {}, QWidget* parent = nullptr);
  std::wstring m_text1, m_text2, m_text3;

 protected:
  void DrawFace(QPainter& p, const QRect& r) override;
};

class CFuncSvetra : public COwnerKey {
 public:
  explicit CFuncSvetra(std::wstring text, QWidget* parent = nullptr);
  std::wstring m_text;

 protected:
  void DrawFace(QPainter& p, const QRect& r) override;
};

// What a two-function key asks of its owning tool dialog: whether the user holds a right on the
// dialog's lift.
class IKeyOwner {
 public:
  virtual ~IKeyOwner() = default;
  virtual bool HasLiftRight(int right) const = 0;
};

// The owner over the console's rights and a lift's group mask.
class RightsKeyOwner : public IKeyOwner {
 public:
  RightsKeyOwner(const CUserRights& rights, std::int32_t access) : m_rights(rights), m_access(access) {}
  bool HasLiftRight(int right) const override;

 private:
  const CUserRights& m_rights;
  std::int32_t m_access;
};

class CTwoFunc : public COwnerKey {
 public:
  // A text given as a number is taken from the string table.
  using Text = std::variant<std::wstring, std::uint32_t>;
  CTwoFunc(const IKeyOwner* owner, const Text& upper1, const Text& upper2, const Text& lower1,
           const Text& lower2, bool rightsCheck, QWidget* parent = nullptr);
  // Replaces upper text 1 and the lower texts and empties upper text 2; no repaint.
  void SetTexts(const std::wstring& upper1, const std::wstring& lower1, const std::wstring& lower2);
  std::wstring m_upper1, m_upper2, m_lower1, m_lower2;
  bool m_lit = false;
  bool m_rightsCheck = false;

 protected:
  QColor Face() const override { return m_lit ? QColor(0, 0, 255) : QColor(Qt::white); }
  void DrawFace(QPainter& p, const QRect& r) override;

 private:
  const IKeyOwner* m_owner;
};

class CTwoFuncSvetra : public COwnerKey {
 public:
  CTwoFuncSvetra(const IKeyOwner* owner, std::wstring upper, std::wstring lower1, std::wstring lower2,
                 bool rightsCheck, QWidget* parent = nullptr);
  std::wstring m_upper, m_lower1, m_lower2;
  bool m_lit = false;
  bool m_rightsCheck = false;

 protected:
  QColor Face() const override { return m_lit ? QColor(0, 0, 255) : QColor(Qt::white); }
  void DrawFace(QPainter& p, const QRect& r) override;

 private:
  const IKeyOwner* m_owner;
};

class CShift : public COwnerKey {
 public:
  explicit CShift(QWidget* parent = nullptr) : COwnerKey(parent) {}

 protected:
  QColor Face() const override { return QColor(0, 0, 255); }
  void DrawFace(QPainter& p, const QRect& r) override;
};

class CShiftSvetra : public COwnerKey {
 public:
  explicit CShiftSvetra(QWidget* parent = nullptr) : COwnerKey(parent) {}

 protected:
  QColor Face() const override { return QColor(0, 0, 255); }
  void DrawFace(QPainter& p, const QRect& r) override;
};

// The keypad's display: two text lines, or a bar of 32 positions over a pointer and 32 rows of
// dots.
class CDisplay : public QAbstractButton {
 public:
  explicit CDisplay(QWidget* parent = nullptr);
  void SetText1(const std::wstring& text);
  void SetText2(const std::wstring& text);
  const std::wstring& Text1() const { return m_line1; }
  bool m_graphic = false;
  std::array<std::uint32_t, 32> m_rows{};
  wchar_t m_letter = L' ';
  int m_value = 0;  // 1 to 32, 0 for none

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  std::wstring m_line1, m_line2;
};

// The signals of one check point: a table of five samples, or the flags of the short form.
class CEventsGrid : public QAbstractButton {
 public:
  explicit CEventsGrid(QWidget* parent = nullptr);
  void SetValues(const TCheckPointRecord& record);
  const GridValues* Values() const { return m_values ? &*m_values : nullptr; }
  QSize sizeHint() const override { return {570, 190}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<GridValues> m_values;
};

// Whether the console's cursor buttons show the hand cursor (start-up switch b); set once at start.
void SetHandCursorButtons(bool on);
bool HandCursorButtons();

// A plain push button that shows the hand cursor while enabled, when the console asks for it.
class CCursButton : public QPushButton {
 public:
  CCursButton(const QString& text, bool handCursor, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void UpdateCursor();
  bool m_handCursor;
};

}  // namespace vexo::views
