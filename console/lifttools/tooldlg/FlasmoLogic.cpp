#include "console/lifttools/tooldlg/FlasmoLogic.h"

#include "common/link/lu/NvramRequest.h"
#include "common/link/netdoc/DevTypes.h"
#include "console/lifttools/tooldlg/UnitAnswers.h"
#include "console/model/Lift.h"
#include "platform/paths/Paths.h"
#include "platform/text/Format.h"

namespace vexo::tooldlg {

FlasmoLogic::FlasmoLogic(CLift& lift, IHost& host, LinkClock& clock, Send send, MayChange mayChange)
    : m_lift(lift), m_host(host), m_clock(clock), m_send(std::move(send)), m_mayChange(std::move(mayChange)) {
  if (!m_send) m_send = [this](std::span<const UnitRequest> r) { return SendToUnit(m_lift, kHeader, r); };
  for (int p = 0; p < kRows; ++p) {
    m_pages[p] = std::make_unique<CFlasmoPage>(*this, p);
    m_rows[p].button = p == 0 ? L"Активировать" : L"Отсутствует";
  }
  m_caption = L"Flasmo" + m_lift.GetNameForUser();
}

FlasmoLogic::~FlasmoLogic() {
  m_closing = true;
  m_slotFree.Set();
  // Every worker ends before any engine goes: an ending worker touches the other rows.
  for (auto& page : m_pages) page->Stop();
  for (auto& page : m_pages) page.reset();
}

void FlasmoLogic::Open() { m_pages[0]->AskLift(CFlasmoPage::kCheck); }

FlasmoRow FlasmoLogic::Row(int page) const {
  std::lock_guard lock(m_lock);
  return m_rows.at(static_cast<std::size_t>(page));
}

std::wstring FlasmoLogic::Caption() const { return m_caption; }

std::wstring FlasmoLogic::ErrorText() const {
  std::lock_guard lock(m_lock);
  return m_error;
}

void FlasmoLogic::SetError(const std::wstring& text) {
  {
    std::lock_guard lock(m_lock);
    m_error = text;
  }
  m_host.ErrorChanged();
}

bool FlasmoLogic::SendRequests(std::span<const UnitRequest> requests) { return m_send(requests); }

std::size_t FlasmoLogic::RowsInUse() const { return std::min<std::size_t>(m_pagesN, kLastRowPage); }

void FlasmoLogic::OnAnswer(const CMesLU& mes) {
  if (mes.Kind() != kAnswer58) return;
  const bool marked = HasNoAnswerMark(mes);
  if (mes.Subkind() == 0) {
    if (!marked) {
      m_lift.ApplyMes(mes);
      m_iap = m_lift.Bit2_4 != 0;
      std::wstring caption = L"Flasmo" + m_lift.GetNameForUser() + DevTypeName(m_lift);
      if (const std::uint16_t w = m_word0; w != 0) {
        const int low = w & 0xFF;
        caption += Format(L" v%d.%d.%d", low / 10, low % 10, w >> 8);
      }
      if (m_word8 == NvramRequest::kActive) caption += L" User NVRAM";
      m_caption = caption;
    }
    {
      std::lock_guard lock(m_lock);
      for (auto& page : m_pages) page->OnIdentification(marked);
    }
    if (!marked) m_host.CaptionChanged();
    return;
  }
  if (mes.Subkind() == NvramRequest::kSubkind) {
    if (marked) return;
    const auto reply = NvramRequest::Decode(mes);
    if (!reply || !reply->read) return;
    if (reply->address == 0) m_word0 = static_cast<std::uint16_t>(reply->value & 0xFFFF);
    if (reply->address == 8) m_word8 = static_cast<int>((reply->value >> 8) & 0xFF);
    return;
  }
  if (mes.Subkind() != Iap::kSubkind) return;
  const Iap::Answer answer = Iap::Decode(mes);
  std::vector<CFlasmoPage::Report> reports;
  {
    std::lock_guard lock(m_lock);
    for (auto& page : m_pages) page->OnIap(mes, answer, marked, reports);
  }
  for (const auto& r : reports) m_host.Report(r.text, r.bytes);
}

void FlasmoLogic::OnSlotPause(bool paused) {
  if (!paused) {
    m_slotFree.Set();
    return;
  }
  m_slotFree.Reset();
  for (auto& page : m_pages) page->Wake();
}

FlasmoLogic::Choice FlasmoLogic::PageButton(int page) {
  SetError(L"");
  if (page > m_pagesN) return Choice::Absent;
  CFlasmoPage& engine = *m_pages.at(static_cast<std::size_t>(page));
  if (engine.Busy()) return Choice::AskCancel;
  if (page == 0) return Choice::Activate;
  std::lock_guard lock(m_lock);
  switch (engine.PageState()) {
    case CFlasmoPage::kGarbage:
      return Choice::Clear;
    case CFlasmoPage::kEmpty:
      return Choice::Load;
    case CFlasmoPage::kFirmware:
      return engine.PageActive() ? Choice::Nothing : Choice::Menu;
    case CFlasmoPage::kUnknown:
      break;
  }
  return Choice::Nothing;
}

bool FlasmoLogic::StartClear(int page) {
  CFlasmoPage& engine = *m_pages.at(static_cast<std::size_t>(page));
  if (page < 1 || engine.Busy() || !engine.LockPage()) return false;
  if (!engine.AskLift(CFlasmoPage::kClear)) engine.UnlockPage();
  return true;
}

bool FlasmoLogic::StartLoad(int page, const std::filesystem::path& image) {
  CFlasmoPage& engine = *m_pages.at(static_cast<std::size_t>(page));
  if (page < 1 || engine.Busy() || !engine.LockPage()) return false;
  engine.SetFile(image);
  if (!engine.AskLift(CFlasmoPage::kLoad)) engine.UnlockPage();
  return true;
}

std::optional<std::wstring> FlasmoLogic::ActivationQuestion() const {
  const std::uint16_t w = m_word0;
  if (w == 0 || m_word8 != NvramRequest::kActive) return std::nullopt;
  const int low = w & 0xFF;
  return DevTypeName(m_lift) + Format(L" v%d.%d.%d ", low / 10, low % 10, w >> 8) +
         L" Внимание! Рекомендуется отключить таблицу пользовательских параметров (NVRAM), продолжить "
         L"активацию микропрограммы ?";
}

bool FlasmoLogic::StartActivate(int page) {
  CFlasmoPage& engine = *m_pages.at(static_cast<std::size_t>(page));
  if (engine.Busy()) return false;
  std::vector<CFlasmoPage*> taken;
  const std::size_t last = RowsInUse();
  for (std::size_t p = 1; p <= last; ++p) {
    if (static_cast<int>(p) == page) continue;
    CFlasmoPage& other = *m_pages[p];
    if (other.Busy() || !other.LockPage()) {
      for (CFlasmoPage* t : taken) t->UnlockPage();
      engine.UnlockPage();
      return false;
    }
    taken.push_back(&other);
  }
  if (!engine.AskLift(CFlasmoPage::kActivate))
    for (CFlasmoPage* t : taken) t->UnlockPage();
  return true;
}

void FlasmoLogic::Refresh() {
  SetError(L"");
  if (!m_pages[0]->Busy()) m_pages[0]->AskLift(CFlasmoPage::kRefresh);
}

void FlasmoLogic::Close() {
  if (m_closing.exchange(true)) return;
  for (int p = 0; p < kRows; ++p) {
    {
      std::lock_guard lock(m_lock);
      m_rows[p].buttonEnabled = false;
    }
    Changed(p);
    // A row above the page count is never busy; a cancel there would find nothing to stop.
    if (m_pages[p]->Busy()) m_pages[p]->Cancel();
  }
}

std::wstring FlasmoLogic::ImageFilter() const {
  return Format(L"Образы микропрограмм (*.B%02X)", static_cast<int>(m_hardware));
}

std::filesystem::path FlasmoLogic::ImageFolder() { return ProgramDir() / "BIN"; }

}  // namespace vexo::tooldlg
