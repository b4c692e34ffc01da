/*
 * Holds the decisions of the loader as functions of plain values, so that they need no window or
 * device. In a batch run NextBatchStep picks the page and action from a snapshot of the pages, and
 * CBatchCourse::ActionEnded turns the outcome into another step, an activation or an exit. The
 * remaining functions name and take the page locks, check an image chosen by hand and sort out
 * refusals meant for this loader.
 */
#include "tools/firmware/LoaderRules.h"

#include "common/link/lu/IapProtocol.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "tools/firmware/FirmwareImage.h"

namespace flasmo {

ButtonChoice PageButtonChoice(int page, int pageCount, bool running, CPage::State state, bool active) {
  // The order of the tests matters: an absent page wins over a running action, and page 0 is
  // settled before its state is looked at.
  if (page > pageCount) return ButtonChoice::kAbsent;
  if (running) return ButtonChoice::kAskCancel;
  if (page == 0) return ButtonChoice::kActivate;
  switch (state) {
    case CPage::kMustClear:
      return ButtonChoice::kClear;
    case CPage::kEmpty:
      return ButtonChoice::kLoad;
    case CPage::kFirmware:
      return active ? ButtonChoice::kClear : ButtonChoice::kMenu;
    default:
      return ButtonChoice::kNothing;
  }
}

BatchStep NextBatchStep(std::span<const PageView> pages) {
  // Entry 0 is the loader's, so five entries mean four pages. An empty span gives -1 and ends in
  // the same refresh.
  const int count = static_cast<int>(pages.size()) - 1;
  if (count < 1) return {0, CPage::kRefresh};
  for (int n = 1; n <= count; ++n)
    if (pages[n].state == CPage::kEmpty) return {n, CPage::kLoad};
  for (int n = 1; n <= count; ++n)
    if (pages[n].state == CPage::kMustClear) return {n, CPage::kClear};
  // With four pages, an active page 2 leads to clearing 3, and an active page 4 to clearing 1.
  for (int n = 0; n <= count; ++n)
    if (pages[n].state == CPage::kFirmware && pages[n].active) return {n < count ? n + 1 : 1, CPage::kClear};
  return {1, CPage::kClear};
}

std::wstring CBatchCourse::ErrorLine() const {
  return vexo::Format(L"%d.%d stop with an error, exitcode=2", m_unit, m_d);
}
std::wstring CBatchCourse::SuccessLine() const {
  return vexo::Format(L"%d.%d stop with success, exitcode=1", m_unit, m_d);
}
std::wstring CBatchCourse::CancelLine() const {
  return vexo::Format(L"%d.%d stop due to cancellation, exitcode=2", m_unit, m_d);
}

CBatchCourse::After CBatchCourse::GiveUp() const { return Exit(2, ErrorLine()); }

CBatchCourse::After CBatchCourse::ActionEnded(int page, int action, Outcome outcome,
                                              CPage::State stateAfter) {
  // Dropping the deadline lets the next StepStarted begin a full new one.
  m_due.reset();
  // A load the device did not take as firmware is not activated.
  if (action == CPage::kLoad && outcome == Outcome::kDone && stateAfter != CPage::kFirmware)
    outcome = Outcome::kFailed;
  if (outcome == Outcome::kCancelled) return Exit(2, CancelLine());
  if (outcome == Outcome::kFailed) {
    // An activation that the device did not confirm is no success, and is not tried again.
    if (action == CPage::kActivate || ++m_failures >= kMaxFailures) return Exit(2, ErrorLine());
    // A load cut short leaves a page to clear: the next step sees it.
    return {Next::kStep, 0, 0, {}};
  }
  if (action == CPage::kActivate) return Exit(1, SuccessLine());
  if (action == CPage::kLoad) return {Next::kActivate, page, 0, {}};
  return {Next::kStep, 0, 0, {}};
}

// A unit text of "/dev/ttyS0" with page 3 becomes "_dev_ttyS0_3}" between the prefix and ".lock",
// so no slash is left to act as a folder separator.
std::string UnitLockName(const std::wstring& unitText, int page) {
  std::wstring safe;
  for (const wchar_t c : unitText) {
    const bool plain = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                       c == L'.' || c == L'-';
    safe += plain ? c : L'_';
  }
  // "." and ".." alone would name folders; the page number behind keeps the name a file's anyway.
  return vexo::ToUtf8(Iap::kPageLockPrefix + safe + vexo::Format(L"_%d}", page)) + ".lock";
}

bool OpenUnitLock(vexo::InstanceLock& lock, const std::wstring& unitText, int page,
                  const std::filesystem::path& folder) {
  if (lock.IsHeld()) return false;
  return lock.Acquire(UnitLockName(unitText, page), folder) == vexo::InstanceLock::Result::Acquired;
}

std::optional<std::wstring> LoadWarning(const std::filesystem::path& path, int loaderHardware) {
  FirmwareImage image;
  if (!ReadFirmwareImage(path, image)) return std::nullopt;
  FirmwareTrailer t;
  bool crc = false;
  if (!ParseFirmwareTrailer(image, t, crc))
    return std::wstring(
        L"Микропрограмма не содержит описателя, загрузка этой микропрограммы может повредить устройство");
  if (!crc) return std::wstring(L"Неверная контрольная сумма IFD описателя микропрограммы");
  // Compared only after the CRC has matched, so a damaged hardware number is not reported as a
  // real one.
  if (t.hardBoot != loaderHardware)
    return vexo::Format(L"Микропрограмма для аппаратной части загрузчика %d, в устройстве %d", t.hardBoot,
                        loaderHardware);
  return std::nullopt;
}

bool RefusalConcerns(std::span<const std::uint8_t> data, const CEndpointV7& own, const CEndpointV7& unit) {
  if (data.empty() || data[0] != 1) return false;
  if (data.size() < 9) return true;
  const auto ident = [&](std::size_t at) {
    // ident(1) reads bytes 2 to 4 and ident(5) bytes 6 to 8, hence the nine bytes demanded above.
    // Bytes 10 02 00 in hex give 0x210, which is 528.
    return std::int64_t(data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16);
  };
  return data[1] == own.m_sub && ident(1) == own.m_ident && ident(5) == unit.m_ident;
}

}  // namespace flasmo
