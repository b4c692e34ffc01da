#include "console/lifttools/tooldlg/FlasmoPage.h"

#include <cerrno>
#include <system_error>

#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/NvramRequest.h"
#include "console/lifttools/tooldlg/FlasmoLogic.h"
#include "console/model/Lift.h"
#include "platform/text/Format.h"

namespace vexo::tooldlg {

namespace {

const wchar_t kStars[] = L"**************";
constexpr std::uint32_t kIdentKind = 58, kIdentSub = 0;

}  // namespace

CFlasmoPage::CFlasmoPage(FlasmoLogic& dialog, int page) : m_dialog(dialog), m_page(page) {}

CFlasmoPage::~CFlasmoPage() { Stop(); }

void CFlasmoPage::Stop() {
  m_cancel = true;
  m_wake.Set();
  m_answer.Set();
  if (m_worker.joinable()) m_worker.join();
}

bool CFlasmoPage::AskLift(Action action) {
  if (m_busy) return false;
  if (m_worker.joinable()) m_worker.join();
  m_action = action;
  m_cancel = false;
  {
    std::lock_guard lock(m_dialog.m_lock);
    m_quiet = false;
  }
  m_wake.Reset();
  m_done.Reset();
  {
    std::lock_guard lock(m_dialog.m_lock);
    FlasmoRow& row = m_dialog.m_rows[m_page];
    // A clear and an activation run to their end; the other actions can be cancelled.
    const bool cancellable = action != kClear && action != kActivate;
    row.button = cancellable ? L"Отменить" : L"Нет действий";
    row.buttonEnabled = cancellable;
  }
  m_dialog.Changed(m_page);
  m_busy = true;
  try {
    m_worker = std::thread([this, action] { Run(action); });
  } catch (const std::system_error& e) {
    m_busy = false;
    m_action = kIdle;
    m_done.Set();
    m_dialog.SetError(
        FormatWinError(L"::CreateThread(AskLift", static_cast<std::uint32_t>(e.code().value())));
    return false;
  }
  return true;
}

void CFlasmoPage::Cancel() {
  // Written before the worker wakes, so that the page's state it then asks for comes after.
  Status(L" ОТМЕНА");
  m_cancel = true;
  m_wake.Set();
  m_answer.Set();
  while (m_busy) {
    m_dialog.m_host.Pump();
    m_dialog.m_clock.Wait(m_done, kCancelStepMs);
  }
  if (m_worker.joinable()) m_worker.join();
}

bool CFlasmoPage::LockPage() {
  std::lock_guard lock(m_pageLockGuard);
  if (m_pageLock.IsHeld()) return false;
  const CLift& lift = m_dialog.m_lift;
  const std::string name = Iap::PageLockName(lift.SubNet, lift.UM, lift.CLiftB::Slot, lift.Addr, m_page);
  // A lock that cannot be made at all is as good as busy: the page is not touched unguarded.
  return m_pageLock.Acquire(name) == InstanceLock::Result::Acquired;
}

void CFlasmoPage::UnlockPage() {
  std::lock_guard lock(m_pageLockGuard);
  m_pageLock.Release();
}

bool CFlasmoPage::Locked() const {
  std::lock_guard lock(m_pageLockGuard);
  return m_pageLock.IsHeld();
}

// The answers, on the GUI thread under the logic's lock.

void CFlasmoPage::OnIdentification(bool marked) {
  if (m_pending.subkind != kIdentSub) return;
  if (marked) m_repeat = true;
  m_answer.Set();
}

void CFlasmoPage::OnIap(const CMesLU& mes, const Iap::Answer& a, bool marked, std::vector<Report>& reports) {
  const bool awaited =
      m_pending.subkind == Iap::kSubkind && a.code == m_pending.code && a.page == m_pending.page;
  if (marked) {
    if (awaited) {
      m_repeat = true;
      m_answer.Set();
    }
    return;
  }
  const auto raw = mes.Raw();
  const auto report = [&](std::wstring text) {
    // The failure path's own requests: their answers only show the unit's state.
    if (m_quiet) return;
    reports.push_back({std::move(text), std::vector<std::uint8_t>(
                                            raw.begin() + std::min<std::size_t>(6, raw.size()), raw.end())});
  };
  const std::wstring suffix = a.error ? Iap::ErrorSuffix(a.errorCode) : std::wstring();
  if (!awaited) {
    if (m_busy || a.error) return;
    if (a.code == Iap::kModule && m_page == 0) {
      if (const auto module = Iap::DecodeModule(a)) ShowModule(*module);
    } else if (a.code == Iap::kDescriptor && a.page == m_page && m_page >= 1) {
      if (const auto d = Iap::DecodeDescriptor(a)) ShowDescriptor(*d);
    }
    return;
  }
  m_error = a.error;
  switch (a.code) {
    case Iap::kModule:
      if (a.error) {
        report(L"Сообщение с обобщенными параметрами модуля IAP получено с ошибкой" + suffix);
      } else if (const auto module = Iap::DecodeModule(a)) {
        if (m_page == 0) ShowModule(*module);
      } else {
        m_bad = true;
        report(L"Сообщение с обобщенными параметрами модуля IAP искажено");
      }
      break;
    case Iap::kDescriptor:
      if (a.error) {
        report(L"Сообщение с описателем страницы памяти получено с ошибкой" + suffix);
      } else if (const auto d = Iap::DecodeDescriptor(a)) {
        if (a.page == m_page && m_page >= 1) ShowDescriptor(*d);
      } else {
        m_bad = true;
        report(L"Сообщение с описателем страницы памяти искажено");
      }
      break;
    case Iap::kClear:
      if (a.error) report(L"Очистка страницы произошла с ошибкой" + suffix);
      break;
    case Iap::kFragment:
      m_acked = static_cast<std::int32_t>(a.index);
      if (a.error) report(L"Запись фрагмента произошла с ошибкой" + suffix);
      break;
    case Iap::kActivate:
      if (a.error) report(L"Установка активности страницы произошла с ошибкой" + suffix);
      break;
    case Iap::kUpdate:
      if (a.error) report(L"Обновление состояния страницы произошла с ошибкой" + suffix);
      break;
    default:
      return;
  }
  m_answer.Set();
}

void CFlasmoPage::ShowModule(const Iap::Module& m) {
  m_dialog.m_hardware = m.hardware;
  m_dialog.m_pagesN = m.pages;
  m_dialog.m_activePage = m.active;
  m_dialog.m_moduleKnown = true;
  FlasmoRow& row = m_dialog.m_rows[0];
  row.flag = m.active == 0;
  // The cancel of a running check or refresh stays within reach.
  const bool cancelling = m_busy && (m_action == kCheck || m_action == kRefresh);
  if (!cancelling) ShowButton();
  row.hardware = Format(L"%d", m.hardware);
  row.software = Format(L"%d", m.software);
  m_cell = row.hardware;
  m_dialog.Changed(0);
  for (int p = m.pages + 1; p <= FlasmoLogic::kLastRowPage; ++p) m_dialog.m_pages[p]->ClearAbsent();
}

void CFlasmoPage::ClearAbsent() {
  m_state = kUnknown;
  m_active = false;
  m_cell.clear();
  m_dialog.m_rows[m_page] = FlasmoRow();
  m_dialog.m_rows[m_page].button = L"Отсутствует";
  m_dialog.Changed(m_page);
}

void CFlasmoPage::ShowButton() {
  FlasmoRow& row = m_dialog.m_rows[m_page];
  const bool may = m_dialog.Allowed();
  if (m_page == 0) {
    row.button = L"Активировать";
    row.buttonEnabled = m_dialog.m_moduleKnown && m_dialog.m_activePage != 0 && may;
    return;
  }
  switch (m_state) {
    case kEmpty:
      row.button = L"Загрузить";
      row.buttonEnabled = may;
      break;
    case kFirmware:
      row.button = m_active ? L"Нет действий" : L"Меню";
      row.buttonEnabled = !m_active && may;
      break;
    case kGarbage:
      row.button = L"Очистить";
      row.buttonEnabled = may;
      break;
    case kUnknown:
      row.button = L"Отсутствует";
      row.buttonEnabled = false;
      break;
  }
}

void CFlasmoPage::ShowDescriptor(const Iap::Descriptor& d) {
  FlasmoRow& row = m_dialog.m_rows[m_page];
  std::wstring text;
  switch (d.state) {
    case Iap::kEmpty:
      m_state = kEmpty;
      m_active = false;
      m_cell = L"Пусто";
      break;
    case Iap::kFirmware:
      m_state = kFirmware;
      m_active = d.active;
      m_cell = Format(L"%d", d.length);
      text = d.text;
      break;
    default:
      m_state = kGarbage;
      m_active = false;
      m_cell = d.state == Iap::kLoading ? L"Загрузка" : L"Мусор";
      break;
  }
  ShowButton();
  row.flagEnabled = !m_active;
  row.flag = m_active;
  row.length = m_cell;
  row.hardware = Format(L"%d", d.hardware);
  row.software = Format(L"%d", d.software);
  row.text = text;
  m_dialog.Changed(m_page);
}

// The worker.

void CFlasmoPage::Status(const std::wstring& text) {
  {
    std::lock_guard lock(m_dialog.m_lock);
    FlasmoRow& row = m_dialog.m_rows[m_page];
    (m_page == 0 ? row.hardware : row.length) = text;
  }
  m_dialog.Changed(m_page);
}

void CFlasmoPage::RestoreStatus() {
  std::wstring cell;
  {
    std::lock_guard lock(m_dialog.m_lock);
    cell = m_cell;
  }
  Status(cell);
}

void CFlasmoPage::EmptyFields() {
  {
    std::lock_guard lock(m_dialog.m_lock);
    FlasmoRow& row = m_dialog.m_rows[m_page];
    row.hardware = row.software = kStars;
    if (m_page != 0) {
      row.length.clear();
      row.text = kStars;
    }
  }
  m_dialog.Changed(m_page);
}

void CFlasmoPage::CancelCheck() const {
  if (m_cancel) throw ErrorXML(L"", 0);
}

void CFlasmoPage::Rest(std::chrono::milliseconds span) {
  CancelCheck();
  Sleep(span);
  CancelCheck();
}

void CFlasmoPage::Sleep(std::chrono::milliseconds span, bool cancellable) {
  Event never{Event::Mode::Manual, false};
  m_dialog.m_clock.Wait(cancellable ? m_wake : never, span);
}

void CFlasmoPage::WaitSlot() {
  // Without limit, but a cancel ends it: the window closes without waiting for the slot.
  while (m_dialog.SlotPaused()) {
    CancelCheck();
    m_dialog.m_clock.Wait(m_dialog.m_slotFree, kSlotMs);
  }
  CancelCheck();
}

void CFlasmoPage::SendIap(std::span<const std::uint8_t> request) {
  m_answer.Reset();
  if (m_dialog.SlotPaused()) WaitSlot();
  {
    // Remembered before it goes, so that no answer comes before its request is known.
    std::lock_guard lock(m_dialog.m_lock);
    m_pending.subkind = Iap::kSubkind;
    m_pending.code = request[0] & 0x1F;
    m_pending.page = request[1] & 0x0F;
    m_pending.request.assign(request.begin(), request.begin() + std::min<std::size_t>(request.size(), 100));
    m_bad = m_repeat = m_error = false;
  }
  const UnitRequest r{Iap::kKind, Iap::kSubkind, request};
  m_dialog.SendRequests(std::span(&r, 1));
}

void CFlasmoPage::WaitIap(const std::wstring& noAnswer) {
  const auto again = [this] {
    std::vector<std::uint8_t> request;
    {
      std::lock_guard lock(m_dialog.m_lock);
      request = m_pending.request;
    }
    SendIap(request);
  };
  for (int tries = 0;;) {
    // A cancel whose wake-up came before this request's reset would be lost to the wait.
    CancelCheck();
    bool counted = true;
    if (m_dialog.m_clock.Wait(m_answer, kAnswerMs)) {
      if (m_dialog.SlotPaused()) {
        // The pause woke us: the request goes again once the slot is back, at no try.
        again();
        --tries;
        counted = false;
      } else {
        std::unique_lock lock(m_dialog.m_lock);
        if (m_bad || m_error || m_cancel) throw ErrorXML(L"", 0);
        if (!m_repeat) {
          if (m_pending.code != Iap::kFragment) return;
          const std::int32_t s = m_sent, a = m_acked;
          if (m_last) {
            if (a == s) return;
            throw ErrorXML(
                Format(L"Нарушение фрагментации данных - ожидаемый номер фрагмента %d, полученный %d", s, a),
                0);
          }
          if (a == s + 1) return;
          if (a > s + 1)
            throw ErrorXML(
                Format(L"Нарушение фрагментации данных - ожидаемый номер фрагмента %d, полученный %d", s + 1,
                       a),
                0);
          // An older acknowledgement: wait on for the one asked for.
          m_answer.Reset();
          --tries;
          counted = false;
        }
      }
    }
    if (counted && tries < kSends - 1) again();
    if (++tries >= kSends) throw ErrorXML(noAnswer, 0);
  }
}

void CFlasmoPage::SendPrelude() {
  m_dialog.m_word0 = 0;
  m_dialog.m_word8 = 0;
  const auto word0 = NvramRequest::ReadWord(0), word8 = NvramRequest::ReadWord(8);
  const UnitRequest requests[] = {{NvramRequest::kKind, NvramRequest::kSubkind, word0},
                                  {NvramRequest::kKind, NvramRequest::kSubkind, word8},
                                  {kIdentKind, kIdentSub, {}}};
  m_dialog.SendRequests(requests);
}

void CFlasmoPage::SendIapRefresh(std::uint8_t code, std::uint8_t page) {
  if (code == Iap::kUpdate) SendPrelude();
  SendIap(Iap::Request(code, page));
}

void CFlasmoPage::ReadModule() {
  Status(L"IAP");
  SendIap(Iap::Request(Iap::kModule, 0));
  WaitIap(L"Нет ответа на запрос обобщенных параметров модуля IAP");
  // Only the pages that have a row: a descriptor of a page above 8 would be shown nowhere.
  const int pages = std::min<int>(m_dialog.m_pagesN, FlasmoLogic::kLastRowPage);
  for (int i = 1; i <= pages; ++i) {
    Status(Format(L"стр.%d", i));
    CancelCheck();
    SendIap(Iap::Request(Iap::kDescriptor, static_cast<std::uint8_t>(i)));
    WaitIap(Format(L"Нет ответа на запрос параметров страницы %d", i));
  }
  RestoreStatus();
}

void CFlasmoPage::Check() {
  Status(L"IAP ?");
  for (int attempt = 0; attempt < kSends;) {
    m_answer.Reset();
    {
      std::lock_guard lock(m_dialog.m_lock);
      m_pending.subkind = kIdentSub;
      m_repeat = false;
    }
    SendPrelude();
    m_dialog.m_clock.Wait(m_answer, kCheckMs);
    if (m_dialog.SlotPaused()) {
      WaitSlot();
      continue;
    }
    CancelCheck();
    if (m_dialog.m_iap) break;
    ++attempt;
  }
  if (!m_dialog.m_iap) throw ErrorXML(L"Устройство не поддерживает IAP или не отвечает", 0);
  Status(L"Обновл.");
  Rest(std::chrono::milliseconds(1000));
  ReadModule();
}

void CFlasmoPage::ClearPage() {
  const auto page = static_cast<std::uint8_t>(m_page);
  Status(L"Очистка");
  SendIap(Iap::Request(Iap::kClear, page));
  WaitIap(Format(L"Нет ответа на запрос очистки страницы %d", m_page));
  Rest(std::chrono::milliseconds(2000));
  Status(L"Обновление");
  SendIap(Iap::Request(Iap::kDescriptor, page));
  WaitIap(Format(L"Нет ответа на запрос описателя страницы %d", m_page));
}

void CFlasmoPage::Activate() {
  Status(L"Активация");
  SendIap(Iap::Request(Iap::kActivate, static_cast<std::uint8_t>(m_page)));
  WaitIap(m_page == 0 ? std::wstring(L"Нет ответа на запрос активации загрузчика")
                      : Format(L"Нет ответа на запрос активации страницы %d", m_page));
  Rest(std::chrono::milliseconds(m_page == 0 ? 5000 : 3000));
  ReadModule();
  SendPrelude();
}

void CFlasmoPage::Load() {
  const auto page = static_cast<std::uint8_t>(m_page);
  const std::wstring path = m_file.wstring();
  Status(L"Загрузка");
  m_image = std::fopen(m_file.c_str(), "rb");
  if (!m_image) throw ErrorXML(L"Ошибка при открытии файла " + path, static_cast<std::uint32_t>(errno));
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(m_file, ec);
  if (ec)
    throw ErrorXML(L"Ошибка при определении размера файла " + path, static_cast<std::uint32_t>(ec.value()));
  // An empty image would "load", and one past 16384 fragments would wrap the index.
  if (size == 0 || size > Iap::kMaxImageBytes)
    throw ErrorXML(L"Размер файла образа микропрограммы должен быть от 32 байт до 512 КБ", 0);
  if (size % Iap::kFragmentBytes != 0) throw ErrorXML(L"Длина файла образа микропрограммы не кратна 32", 0);
  Begin();
  EmptyFields();
  const auto count = static_cast<std::uint32_t>(size / Iap::kFragmentBytes);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::array<std::uint8_t, Iap::kFragmentBytes> data{};
    const std::size_t got = std::fread(data.data(), 1, data.size(), m_image);
    if (got != data.size()) {
      if (std::ferror(m_image))
        throw ErrorXML(L"Ошибка при чтении файла " + path, static_cast<std::uint32_t>(errno));
      throw ErrorXML(L"Прочитана порция меньше 32 байт", 0);
    }
    Status(Format(L"фр. %d/%d", k + 1, count));
    const bool last = k + 1 == count;
    const auto request = Iap::Fragment(page, k, !last, data);
    {
      std::lock_guard lock(m_dialog.m_lock);
      m_sent = static_cast<std::int32_t>(k);
      m_last = last;
      m_acked = -1;
    }
    SendIap(request);
    WaitIap(Format(L"Нет ответа на запрос передачи в страницу %d фрагмента %d", m_page, k + 1));
  }
  std::fclose(m_image);
  m_image = nullptr;
  Status(L"Обновление");
  SendIapRefresh(Iap::kUpdate, page);
  WaitIap(Format(L"Нет ответа на запрос обновления состояния страницы %d", m_page));
  Rest(std::chrono::milliseconds(2000));
  Status(L"Чтение");
  SendIap(Iap::Request(Iap::kDescriptor, page));
  WaitIap(Format(L"Нет ответа на запрос чтения описателя страницы %d", m_page));
}

void CFlasmoPage::RefreshPages() {
  Status(L"Обновл.");
  SendIapRefresh(Iap::kUpdate, 0);
  WaitIap(L"Нет ответа на запрос состояния страниц");
  Rest(std::chrono::milliseconds(1000));
  ReadModule();
}

void CFlasmoPage::Begin() {
  m_begun = true;
  m_dialog.m_host.Log(Prefix() + L" НАЧАЛО");
}

std::wstring CFlasmoPage::Prefix() const {
  const CLift& lift = m_dialog.m_lift;
  const wchar_t* what = m_action == kClear      ? L"очистка страницы %d"
                        : m_action == kActivate ? L"активация страницы %d"
                                                : L"загрузка в страницу %d файла %s";
  const std::wstring tail = Format(what, m_page, m_file.wstring());
  if (lift.IsAddressedByNumber()) return Format(L"%d - ", lift.GetNumber()) + tail;
  return Format(L"%d:%d:%d:%d - ", lift.SubNet, lift.UM, lift.CLiftB::Slot, lift.Addr) + tail;
}

void CFlasmoPage::Fail(const ErrorXML& e) {
  if (m_image) {
    std::fclose(m_image);
    m_image = nullptr;
  }
  // The unit re-evaluates the page and reports what it now holds, which the row then shows.
  if (m_dialog.m_iap) {
    {
      std::lock_guard lock(m_dialog.m_lock);
      m_quiet = true;
    }
    try {
      const auto page = static_cast<std::uint8_t>(m_page);
      SendIapRefresh(Iap::kUpdate, page);
      Sleep(std::chrono::milliseconds(2000), false);
      // The loader row has no descriptor: its module parameters stand for it.
      SendIap(m_page == 0 ? Iap::Request(Iap::kModule, 0) : Iap::Request(Iap::kDescriptor, page));
    } catch (const ErrorXML&) {
      // Cancelled during a pause of the slot: nothing more goes out.
    }
  }
  if (!e.Text().empty()) m_dialog.SetError(FormatWinError(e.Text(), e.Code()));
}

void CFlasmoPage::End() {
  {
    std::lock_guard lock(m_dialog.m_lock);
    m_pending.code = 0;
    m_pending.page = 0;
    // The row offers what its page now allows, whether or not the unit described it again.
    ShowButton();
    if (m_page != 0) m_dialog.m_pages[0]->ShowButton();
  }
  m_dialog.Changed(0);
  UnlockPage();
  if (m_action == kActivate)
    for (std::size_t p = 1; p <= FlasmoLogic::kLastRowPage; ++p) m_dialog.m_pages[p]->UnlockPage();
}

void CFlasmoPage::Run(Action action) {
  m_begun = false;
  try {
    if (action == kClear || action == kActivate) Begin();
    if (action >= kCheck && action <= kActivate) EmptyFields();
    switch (action) {
      case kCheck:
        Check();
        break;
      case kClear:
        ClearPage();
        break;
      case kActivate:
        Activate();
        break;
      case kLoad:
        Load();
        break;
      case kRefresh:
        RefreshPages();
        break;
      case kIdle:
        break;
    }
    if (m_begun) m_dialog.m_host.Log(Prefix() + L" КОНЕЦ");
  } catch (const ErrorXML& e) {
    if (m_cancel && m_begun) m_dialog.m_host.Log(Prefix() + L" ОТМЕНА");
    Fail(e);
  }
  End();
  m_action = kIdle;
  m_busy = false;
  m_done.Set();
  m_dialog.Changed(m_page);
}

}  // namespace vexo::tooldlg
