#pragma once
// The dialog data exchange of the configuration dialogs: one pass either fills the controls from
// the dialog's working copy or reads them back into it, field by field in the dialog's order,
// with the checks that go with the fields. Reading stops at the first field that fails: that
// field and its message are kept (the program's strings 61712, 61714 and 61716) and every later
// call does nothing, so the working copy keeps what was read up to there. Qt-free: the controls
// are reached through DialogControls, which the window implements and tests fake. GUI thread.
#include <cstdint>
#include <optional>
#include <string>

namespace vexo {

// Strings that more than one dialog shows: a slot out of range, and the three ways the server
// knows a lift's unit by.
inline constexpr std::uint32_t kStrSlotRange = 33364;
inline constexpr std::uint32_t kStrSourceNetwork = 34253;
inline constexpr std::uint32_t kStrSourceService = 34254;
inline constexpr std::uint32_t kStrSourceDirect = 34255;

// The controls of a dialog by their numbers.
class DialogControls {
 public:
  virtual ~DialogControls() = default;
  virtual std::wstring GetText(int control) const = 0;
  virtual void SetText(int control, const std::wstring& text) = 0;
  virtual bool GetCheck(int control) const = 0;
  virtual void SetCheck(int control, bool checked) = 0;
  // A list's selected index, -1 for none.
  virtual int GetIndex(int control) const = 0;
  virtual void SetIndex(int control, int index) = 0;
  virtual void Enable(int control, bool enabled) = 0;
  virtual void Focus(int control) = 0;
};

// The icon of a message box.
enum class BoxIcon { None, Exclamation, Question, Information, Stop };
enum class BoxAnswer { Yes, No, Cancel };

// The message boxes of a dialog; the window shows them modally, tests record them.
class DialogBoxes {
 public:
  virtual ~DialogBoxes() = default;
  // OK only.
  virtual void Message(const std::wstring& text, BoxIcon icon) = 0;
  // Yes, No and Cancel with the question icon.
  virtual BoxAnswer AskYesNoCancel(const std::wstring& text) = 0;
  // Yes and No with the question icon; a window without its own box asks the three-button one.
  virtual BoxAnswer AskYesNo(const std::wstring& text) {
    return AskYesNoCancel(text) == BoxAnswer::Yes ? BoxAnswer::Yes : BoxAnswer::No;
  }
};

// The field that failed and its message.
struct ExchangeFailure {
  int control = 0;
  std::wstring text;
  bool operator==(const ExchangeFailure&) const = default;
};

class DialogExchange {
 public:
  static constexpr std::uint32_t kStrNotInteger = 61712;
  static constexpr std::uint32_t kStrIntRange = 61714;
  static constexpr std::uint32_t kStrRealRange = 61715;
  static constexpr std::uint32_t kStrMaxChars = 61716;
  static constexpr std::uint32_t kStrNoValue = 33369;

  // saving: read the controls into the values (with checks); otherwise fill the controls.
  DialogExchange(DialogControls& controls, bool saving) : m_controls(controls), m_saving(saving) {}

  bool Saving() const { return m_saving; }
  bool Failed() const { return m_failure.has_value(); }
  const std::optional<ExchangeFailure>& Failure() const { return m_failure; }

  void Text(int control, std::wstring& value);
  // A decimal integer: optional blanks, an optional sign and digits that fit 32 bits; anything
  // else, an empty field too, fails with 61712 and leaves the value as it was.
  void Int(int control, std::int32_t& value);
  // A number in the C locale whatever the console's locale (a point, never a comma), shown with
  // up to 15 significant digits. A text that is not wholly a number, or a value outside min to
  // max, fails with the range message 61715 and leaves the value as it was.
  void Double(int control, double& value, double min, double max);
  void Check(int control, bool& value);
  void Index(int control, int& value);

  // Checks on the field exchanged last; they act only while reading.
  void MinMax(int control, std::int32_t value, std::int32_t min, std::int32_t max);
  void MaxChars(int control, const std::wstring& value, std::size_t max);
  // A text that must be given: trimmed, and refused with 33369 when nothing is left.
  void Required(int control, std::wstring& value);
  // A dialog's own check failed while reading: the field and its message end the exchange.
  void Refuse(int control, std::wstring text) {
    if (!Skip() && m_saving) Fail(control, std::move(text));
  }

  // The messages as the boxes show them.
  static std::wstring NotIntegerText();
  static std::wstring RangeText(std::int32_t min, std::int32_t max);
  static std::wstring RealRangeText(double min, double max);
  static std::wstring MaxCharsText(std::size_t max);
  // The integer read of Int, on its own.
  static std::optional<std::int32_t> ParseInt(const std::wstring& text);
  // The number read of Double, on its own (blanks around it allowed); and its text.
  static std::optional<double> ParseDouble(const std::wstring& text);
  static std::wstring DoubleText(double value);

 private:
  bool Skip() const { return m_failure.has_value(); }
  void Fail(int control, std::wstring text);

  DialogControls& m_controls;
  bool m_saving;
  std::optional<ExchangeFailure> m_failure;
};

// The program's string, or "S" and the number when the table has none.
std::wstring ConfigString(std::uint32_t id);

}  // namespace vexo
