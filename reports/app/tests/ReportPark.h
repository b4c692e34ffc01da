#pragma once
// Test support for the report dialogs: a park loaded from a structure text, lifts described by a
// short table, and a message sink that lets a test wait for the report's end.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/model/HomeB.h"
#include "console/model/LiftB.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "platform/messages/MessageSink.h"
#include "reports/app/ReportFrame.h"

namespace tavrin_test {

class ReportRoot : public CRootB {
 public:
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}
};

struct ParkLift {
  std::wstring point, street, house, name, id;
  std::int32_t idDB = 0;
  std::wstring owner, mehan, brigadier;
};

inline std::wstring Attr(const wchar_t* name, const std::wstring& value) {
  return value.empty() ? std::wstring() : std::wstring(L" ") + name + L"=\"" + value + L"\"";
}

// The structure text of the lifts; points, streets and houses in their first order of mention.
inline std::wstring ParkText(const std::vector<ParkLift>& lifts, const std::wstring& parkName = L"Парк") {
  std::wstring text = L"<PULT Name=\"" + parkName + L"\">";
  std::wstring point, street, house;
  bool open = false;
  for (const ParkLift& l : lifts) {
    if (!open || l.point != point) {
      if (open) text += L"</HOME></STREET></DISP>";
      text += L"<DISP Name=\"" + l.point + L"\"><STREET Name=\"" + l.street + L"\"><HOME Name=\"" + l.house +
              L"\">";
    } else if (l.street != street) {
      text += L"</HOME></STREET><STREET Name=\"" + l.street + L"\"><HOME Name=\"" + l.house + L"\">";
    } else if (l.house != house) {
      text += L"</HOME><HOME Name=\"" + l.house + L"\">";
    }
    open = true;
    point = l.point;
    street = l.street;
    house = l.house;
    text += L"<LIFT Name=\"" + l.name + L"\"" + Attr(L"ID", l.id) + L" IdDB=\"" + std::to_wstring(l.idDB) +
            L"\"" + Attr(L"Owner", l.owner) + Attr(L"Mehan", l.mehan) + Attr(L"ServBrig", l.brigadier) +
            L"/>";
  }
  if (open) text += L"</HOME></STREET></DISP>";
  return text + L"</PULT>";
}

inline void LoadPark(ReportRoot& root, const std::vector<ParkLift>& lifts,
                     const std::wstring& parkName = L"Парк") {
  root.XMLCreateDoc();
  root.XMLLoadText(ParkText(lifts, parkName));
}

// n lifts in one house, IdDB from 1.
inline std::vector<ParkLift> ManyLifts(std::size_t n) {
  std::vector<ParkLift> lifts;
  for (std::size_t i = 0; i < n; ++i)
    lifts.push_back({L"Д", L"Ул", L"1", L"Л" + std::to_wstring(i + 1), L"", static_cast<std::int32_t>(i + 1),
                     L"", L"", L""});
  return lifts;
}

// The lifts' IdDB in order.
inline std::vector<std::int32_t> Ids(const std::vector<CLiftB*>& lifts) {
  std::vector<std::int32_t> ids;
  for (const CLiftB* l : lifts) ids.push_back(l->IdDB);
  return ids;
}

// Keeps what the report posted; Wait returns once 32776 came (or a generous limit passed, which
// fails the test). `onPost` runs on the poster's thread.
class WaitingSink final : public vexo::IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override {
    if (onPost) onPost(message, wParam);
    std::lock_guard hold(m_lock);
    m_posted.push_back({message, wParam});
    m_changed.notify_all();
  }
  bool WaitDone() {
    std::unique_lock hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::seconds(60), [&] {
      for (const auto& p : m_posted)
        if (p.first == vexo::tavrin::kMsgReportDone) return true;
      return false;
    });
  }
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> Posted() {
    std::lock_guard hold(m_lock);
    return m_posted;
  }
  std::function<void(std::uint32_t, std::uintptr_t)> onPost;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> m_posted;
};

}  // namespace tavrin_test
