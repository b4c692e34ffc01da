// The loader window's decisions: the rows' buttons, the batch's next step and course, the page
// locks across processes, the check of an image chosen by hand and the notification component.
#include "tools/firmware/LoaderRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/ipc/tests/SessionBus.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "tests/peers/unit/IapModule.h"
#include "tools/firmware/NotifyService.h"
#include "tools/firmware/tests/FlasmoTestSupport.h"

namespace {

using flasmo::BatchStep;
using flasmo::ButtonChoice;
using flasmo::CBatchCourse;
using flasmo::CPage;
using flasmo::Outcome;
using flasmo::PageView;
using namespace std::chrono_literals;

// The cases fix an order of precedence: a page beyond the device's count is absent even while
// running, then a running action offers cancel, then page 0 offers activation whatever its state.
// Only after these do the page's state and active flag decide.
TEST(LoaderRows, TheButtonFollowsThePage) {
  struct Case {
    const char* name;
    int page, count;
    bool running;
    CPage::State state;
    bool active;
    ButtonChoice want;
  };
  // The count excludes the loader: with a count of 3, page 3 still exists and page 4 is absent.
  // Active firmware gets a plain clear, while inactive firmware gets the menu.
  const Case cases[] = {
      {"a page the device lacks", 4, 3, false, CPage::kUnknown, false, ButtonChoice::kAbsent},
      {"lacking even while running", 4, 3, true, CPage::kEmpty, false, ButtonChoice::kAbsent},
      {"running", 2, 3, true, CPage::kEmpty, false, ButtonChoice::kAskCancel},
      {"the loader", 0, 3, false, CPage::kUnknown, false, ButtonChoice::kActivate},
      {"the loader running", 0, 3, true, CPage::kUnknown, false, ButtonChoice::kAskCancel},
      {"garbage", 3, 3, false, CPage::kMustClear, false, ButtonChoice::kClear},
      {"empty", 2, 3, false, CPage::kEmpty, false, ButtonChoice::kLoad},
      {"firmware", 2, 3, false, CPage::kFirmware, false, ButtonChoice::kMenu},
      {"running firmware", 1, 3, false, CPage::kFirmware, true, ButtonChoice::kClear},
      {"never read", 1, 3, false, CPage::kUnknown, false, ButtonChoice::kNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flasmo::PageButtonChoice(c.page, c.count, c.running, c.state, c.active), c.want);
  }
}

// An empty page is loaded first, wherever it lies; without one, a garbage page is cleared;
// otherwise the page after the active one is cleared, wrapping past the last page to 1.
TEST(BatchNextStep, EmptyThenLeftoversThenThePageAfterTheActiveOne) {
  const PageView empty{CPage::kEmpty, false}, garbage{CPage::kMustClear, false}, fw{CPage::kFirmware, false},
      running{CPage::kFirmware, true}, loader{};
  struct Case {
    const char* name;
    std::vector<PageView> pages;  // from page 0
    BatchStep want;
  };
  // The index in the vector is the page number, so {loader, fw, running} has page 2 active of two,
  // and the step after it wraps to page 1, never to the loader at 0. With only the loader in the
  // list the page count is not known yet, hence the refresh.
  const Case cases[] = {
      {"page 1 active, page 2 empty", {loader, running, empty}, {2, CPage::kLoad}},
      {"empty before garbage", {loader, garbage, running, empty}, {3, CPage::kLoad}},
      {"garbage", {loader, running, fw, garbage}, {3, CPage::kClear}},
      {"page 2 active of two", {loader, fw, running}, {1, CPage::kClear}},
      {"page 1 active of three", {loader, running, fw, fw}, {2, CPage::kClear}},
      {"a single active page wraps to itself", {loader, running}, {1, CPage::kClear}},
      {"the loader running, no page active", {loader, fw, fw}, {1, CPage::kClear}},
      {"no pages reported", {loader}, {0, CPage::kRefresh}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchStep got = flasmo::NextBatchStep(c.pages);
    EXPECT_EQ(got.page, c.want.page);
    EXPECT_EQ(got.action, c.want.action);
  }
}

TEST(BatchCourse, EachActionsEndLeadsOnOrToItsExitCode) {
  using Next = CBatchCourse::Next;
  struct Case {
    const char* name;
    int action;
    Outcome outcome;
    CPage::State after;
    Next next;
    int code;
    const wchar_t* line;
  };
  // After a load the page's state counts, not only the outcome: firmware leads to activation,
  // while garbage leads to another step whether the load reported done or failed. A cancellation
  // ends the run with code 2, and an activation ends it with 1 or 2.
  const Case cases[] = {
      {"refresh", CPage::kRefresh, Outcome::kDone, CPage::kUnknown, Next::kStep, 0, L""},
      {"clear", CPage::kClear, Outcome::kDone, CPage::kEmpty, Next::kStep, 0, L""},
      {"load", CPage::kLoad, Outcome::kDone, CPage::kFirmware, Next::kActivate, 0, L""},
      {"load left as garbage", CPage::kLoad, Outcome::kDone, CPage::kMustClear, Next::kStep, 0, L""},
      {"load cut short", CPage::kLoad, Outcome::kFailed, CPage::kMustClear, Next::kStep, 0, L""},
      {"activation", CPage::kActivate, Outcome::kDone, CPage::kFirmware, Next::kExit, 1,
       L"77.2 stop with success, exitcode=1"},
      {"activation unconfirmed", CPage::kActivate, Outcome::kFailed, CPage::kFirmware, Next::kExit, 2,
       L"77.2 stop with an error, exitcode=2"},
      {"cancelled", CPage::kLoad, Outcome::kCancelled, CPage::kMustClear, Next::kExit, 2,
       L"77.2 stop due to cancellation, exitcode=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new course for each case, because failures add up within one. The two arguments come back
    // as the 77.2 at the start of the exit line.
    CBatchCourse course(77, 2);
    const auto got = course.ActionEnded(3, c.action, c.outcome, c.after);
    EXPECT_EQ(got.next, c.next);
    EXPECT_EQ(got.exitCode, c.code);
    EXPECT_EQ(got.line, c.line);
    if (c.next == Next::kActivate) {
      // The page to activate is the one whose load has just ended.
      EXPECT_EQ(got.page, 3);
    }
  }
}

TEST(BatchCourse, QuietFailuresAndALateStepEndTheRun) {
  CBatchCourse course(5, 0);
  // Each failed load is followed by a successful clear, and the run still ends at failure number
  // kMaxFailures. So a success in between must not reset the count, or a page that never loads
  // would keep the batch going forever.
  for (int i = 1; i < CBatchCourse::kMaxFailures; ++i) {
    EXPECT_EQ(course.ActionEnded(2, CPage::kLoad, Outcome::kFailed, CPage::kMustClear).next,
              CBatchCourse::Next::kStep);
    EXPECT_EQ(course.ActionEnded(2, CPage::kClear, Outcome::kDone, CPage::kEmpty).next,
              CBatchCourse::Next::kStep);
  }
  const auto last = course.ActionEnded(2, CPage::kLoad, Outcome::kFailed, CPage::kMustClear);
  EXPECT_EQ(last.next, CBatchCourse::Next::kExit);
  EXPECT_EQ(last.exitCode, 2);

  const auto start = CBatchCourse::Clock::time_point{} + 1h;
  EXPECT_FALSE(course.Overdue(start + 24h));  // no step yet
  course.StepStarted(start);
  course.StepStarted(start + 1min);  // tried again: the time runs on
  EXPECT_FALSE(course.Overdue(start + CBatchCourse::kStepDeadline - 1s));
  // The limit is inclusive and runs from the first StepStarted. Had the second call, a minute
  // later, restarted it, this check would come a minute too early and fail.
  EXPECT_TRUE(course.Overdue(start + CBatchCourse::kStepDeadline));
  course.ActionEnded(1, CPage::kRefresh, Outcome::kDone, CPage::kUnknown);
  EXPECT_FALSE(course.Overdue(start + 24h));  // the step ended
  EXPECT_EQ(course.GiveUp().exitCode, 2);
  EXPECT_EQ(course.GiveUp().line, L"5.0 stop with an error, exitcode=2");
}

// Slashes and spaces become underscores while dots stay, so the result is a single file name that
// cannot lead out of the lock folder. The double underscore in the second name is the separator
// followed by the replaced leading slash of /dev.
TEST(UnitLock, NamesAreTheLoadersPrefixAndASafeUnitText) {
  EXPECT_EQ(flasmo::UnitLockName(L"1234.2", 3), "{12DF2337-FE0C-4D10-A6D5-D8400785EEDB_1234.2_3}.lock");
  EXPECT_EQ(flasmo::UnitLockName(L"/dev/ttyUSB0", 1),
            "{12DF2337-FE0C-4D10-A6D5-D8400785EEDB__dev_ttyUSB0_1}.lock");
  EXPECT_EQ(flasmo::UnitLockName(L"../x y", 0), "{12DF2337-FE0C-4D10-A6D5-D8400785EEDB_.._x_y_0}.lock");
}

TEST(UnitLock, HeldByAnotherProcessUntilItDies) {
  vexo::test::TempDir dir;
  // The constructor returns only after the child has reported its lock, so the refusal below does
  // not depend on timing.
  flasmo::test::LockHolder holder(L"77.0", 2, dir.Path());
  vexo::InstanceLock mine, other;
  EXPECT_FALSE(flasmo::OpenUnitLock(mine, L"77.0", 2, dir.Path()));
  EXPECT_TRUE(flasmo::OpenUnitLock(other, L"77.0", 3, dir.Path()));  // another page of the unit
  vexo::InstanceLock again;
  EXPECT_FALSE(flasmo::OpenUnitLock(again, L"77.0", 3, dir.Path()));  // in this process too
  EXPECT_FALSE(flasmo::OpenUnitLock(other, L"77.0", 3, dir.Path()));  // nor by its own holder twice
  // Kill also waits for the child to be reaped, so its lock is already gone when the next line
  // tries for it.
  holder.Kill();
  EXPECT_TRUE(flasmo::OpenUnitLock(mine, L"77.0", 2, dir.Path()));
  other.Release();
  EXPECT_TRUE(flasmo::OpenUnitLock(again, L"77.0", 3, dir.Path()));
}

TEST(LoaderRefusal, ConcernsTheLoaderOnlyWhenItsEndsNameItAndItsUnit) {
  CEndpointV7 own, unit;
  // Each end travels as the sub byte and then the ident's three bytes, low first: 0x0A0B0C becomes
  // 0C 0B 0A, and 1234, which is 0x04D2, becomes D2 04 00.
  own.m_ident = 0x0A0B0C;
  own.m_sub = 1;
  unit.m_ident = 1234;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;  // from byte 13: reason, then the two ends
    bool concerns;
  };
  // With reason 1, data too short to name both ends concerns every loader; once the ends are
  // there, both must match. Reason 7 and empty data concern none.
  const Case cases[] = {
      {"short: always", {1, 0, 0}, true},
      {"this loader and its unit", {1, 1, 0x0C, 0x0B, 0x0A, 0, 0xD2, 0x04, 0}, true},
      {"another loader", {1, 1, 0x0D, 0x0B, 0x0A, 0, 0xD2, 0x04, 0}, false},
      {"another device byte", {1, 2, 0x0C, 0x0B, 0x0A, 0, 0xD2, 0x04, 0}, false},
      {"another unit", {1, 1, 0x0C, 0x0B, 0x0A, 0, 0xD3, 0x04, 0}, false},
      {"another reason", {7}, false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flasmo::RefusalConcerns(c.data, own, unit), c.concerns);
  }
}

TEST(LoadWarning, TheDescriptorItsCrcAndTheHardwarePart) {
  vexo::test::TempDir dir;
  const auto write = [&](const std::vector<std::uint8_t>& bytes) {
    const auto path = dir.Path() / "image.B2A";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  };
  vexo::peers::ImageDescriptor d;
  d.hardBoot = 0x2A;
  const auto good = vexo::peers::IapImageFile(0x2A, 9, "SIM", 256, d);
  auto damaged = good;
  // The descriptor is the file's last 64 bytes; flipping a bit in its byte 20 leaves the magic
  // readable but no longer fits the CRC.
  damaged[damaged.size() - 64 + 20] ^= 1;
  // Changed only after good was built, so just the last case carries 0x2B. That case keeps 0x2A as
  // its first argument, which shows that the warning compares the descriptor's value, 43, with the
  // device's 42.
  d.hardBoot = 0x2B;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    const wchar_t* want;  // the warning's start; empty: none
  };
  const Case cases[] = {
      {"whole", good, L""},
      {"no descriptor", vexo::peers::IapImage(0x2A, 9, "SIM", 256), L"Микропрограмма не содержит описателя"},
      {"damaged", damaged, L"Неверная контрольная сумма IFD"},
      {"another loader", vexo::peers::IapImageFile(0x2A, 9, "SIM", 256, d),
       L"Микропрограмма для аппаратной части загрузчика 43, в устройстве 42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = flasmo::LoadWarning(write(c.file), 0x2A);
    if (*c.want == 0) {
      EXPECT_FALSE(got);
    } else {
      ASSERT_TRUE(got);
      EXPECT_TRUE(got->starts_with(c.want)) << vexo::ToUtf8(*got);
    }
  }
  // A file that cannot be read gives no warning here, so an empty result does not mean that the
  // image was checked.
  EXPECT_FALSE(flasmo::LoadWarning(dir.Path() / "missing.B2A", 0x2A));
}

// A component that records and answers as told.
struct Recorder final : flasmo::INotifyFactory {
  struct Component final : flasmo::INotifyComponent {
    explicit Component(Recorder& r) : owner(r) {}
    // Counts destroyed components, which lets the test see when the service drops its connection.
    ~Component() override { ++owner.released; }
    bool Notify(const std::wstring& program, const std::wstring& message) override {
      owner.calls.push_back(program + L"|" + message);
      // Fails the first failCalls calls and then succeeds: with 1, the first call compares 1 and
      // fails, the second compares 0 and succeeds. The call is recorded either way.
      return owner.failCalls-- <= 0;
    }
    // The recorder has to outlive its components; the test declares it before the service, so it
    // is destroyed after it.
    Recorder& owner;
  };
  std::unique_ptr<flasmo::INotifyComponent> Create() override {
    // Counted before the missing check, so an attempt that yields no component counts as well.
    ++created;
    if (missing) return nullptr;
    return std::make_unique<Component>(*this);
  }
  bool missing = false;
  int failCalls = 0, created = 0, released = 0;
  std::vector<std::wstring> calls;
};

TEST(NotifyService, CallsRetriesOnceOnANewConnectionAndReleases) {
  struct Case {
    const char* name;
    bool missing;
    int failCalls;
    bool want;
    int created, calls;
  };
  // A failed call is repeated once on a newly created component, so two failures end in false
  // after two calls. When no component can be created there is no second attempt.
  const Case cases[] = {{"answers", false, 0, true, 1, 1},
                        {"fails once", false, 1, true, 2, 2},
                        {"fails twice", false, 2, false, 2, 2},
                        {"not registered", true, 0, false, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.missing = c.missing;
    r.failCalls = c.failCalls;
    flasmo::CNotifyService service(&r);
    EXPECT_EQ(service.NotifyService(L"Flasmo", L"Ошибка"), c.want);
    EXPECT_EQ(r.created, c.created);
    EXPECT_EQ(r.calls.size(), static_cast<std::size_t>(c.calls));
    if (!r.calls.empty()) {
      EXPECT_EQ(r.calls.back(), L"Flasmo|Ошибка");
    }
    // A call without program and message releases the connection and creates none: released then
    // equals created, or stays 0 where the component was missing.
    EXPECT_TRUE(service.NotifyService(std::nullopt, std::nullopt));
    EXPECT_EQ(r.released, r.created - (c.missing ? c.created : 0));
  }
}

TEST(NotifyService, OnTheSessionBusOrNowhere) {
  vexo::test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  auto factory = flasmo::SessionBusNotifyFactory();
  flasmo::CNotifyService service(factory.get());
  // The failure must not stick: the same service object has to reach the recorder that appears on
  // the bus afterwards.
  EXPECT_FALSE(service.NotifyService(L"Flasmo", L"nobody listens"));
  flasmo::test::NotifyRecorder recorder(bus.Address());
  ASSERT_TRUE(recorder.Ready());
  EXPECT_TRUE(service.NotifyService(L"Flasmo", L"Ошибка связи"));
  // Exactly one entry, so the message that failed earlier was neither kept nor sent later.
  EXPECT_EQ(recorder.Heard(), std::vector<std::string>{"Flasmo|Ошибка связи"});
}

}  // namespace
