#pragma once
// The window of unviewed faults without its widgets: where it stands (the profile's "ErrPos" in
// section "Settings": height, width, top, left), its font on a big panel, and what Enter does to
// its first row. Qt-free; GUI thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class CLift;

namespace vexo {

class AppProfile;
class AppServices;

inline constexpr const wchar_t* kSectionSettings = L"Settings";
inline constexpr const wchar_t* kEntryErrPos = L"ErrPos";

// The window's restored rectangle.
struct ErrPos {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ErrPos&, const ErrPos&) = default;
};

// Four integers "%d,%d,%d,%d" (height, width, top, left) with a size above 0; none otherwise,
// and the window then stays where its template puts it.
std::optional<ErrPos> ParseErrPos(std::wstring_view text);
std::wstring FormatErrPos(const ErrPos& pos);
std::optional<ErrPos> LoadErrPos(const AppProfile& profile);
bool SaveErrPos(AppProfile& profile, const ErrPos& pos);
// Forgets the placement: the next window opens where the template puts it.
bool ResetErrPos(AppProfile& profile);

// A big panel's template font: 150 % in whole points.
constexpr int BigPanelFontSize(int points) { return points * 150 / 100; }

// The window's rows as Enter sees them; a row may have lost its lift.
class INewErrorRows {
 public:
  virtual ~INewErrorRows() = default;
  virtual int RowCount() const = 0;
  virtual CLift* RowLift(int row) const = 0;
  virtual void DeleteRow(int row) = 0;
};

// What Enter reaches outside the window.
class INewErrorActions {
 public:
  virtual ~INewErrorActions() = default;
  // The root closes the window with its last row.
  virtual bool AutoClose() const = 0;
  virtual void CloseWindow() = 0;
  // The alarm list's plain (not forced) drop.
  virtual void Drop(CLift& lift) = 0;
  virtual void BlinkViews(CLift& lift) = 0;
  virtual void RunDrivLift(CLift& lift) = 0;
};

enum class EnterResult { kNothing, kRowDeleted, kClosed, kDropped, kOpened };

// Enter acts on the first row whatever the selection: a row without a lift goes (and the window
// with it when it was the last and the root says so); an intercom-only device is only dropped
// from the alarm list; any other lift blinks in every view and its control window opens. Enter
// itself never closes the window.
EnterResult NewErrorEnter(INewErrorRows& rows, INewErrorActions& actions);

// The actions over the application's services; the window closes itself through the function.
class ServicesNewErrorActions : public INewErrorActions {
 public:
  ServicesNewErrorActions(AppServices& services, std::function<void()> close)
      : m_services(services), m_close(std::move(close)) {}
  bool AutoClose() const override;
  void CloseWindow() override {
    if (m_close) m_close();
  }
  void Drop(CLift& lift) override;
  void BlinkViews(CLift& lift) override;
  void RunDrivLift(CLift& lift) override;

 private:
  AppServices& m_services;
  std::function<void()> m_close;
};

}  // namespace vexo
