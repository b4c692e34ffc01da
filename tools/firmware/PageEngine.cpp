/*
 * Carries out the loader's page actions over the IAP messages of a V7 link. Each CPage runs one
 * action at a time on its own worker thread, while CFlasmoEngine::OnPacket hands incoming answers
 * to the pages. Send records which answer is expected and clears the flags, OnAnswer compares,
 * updates the row and signals, and WaitAnswer wakes up to judge the result or repeat the request.
 * The pages share the engine's lock and wake condition, and also its page count, active page and
 * fragment size. Failures travel as ErrorXML up to Run, which reports them and passes the outcome
 * to the host.
 */
#include "tools/firmware/PageEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/IapProtocol.h"
#include "common/link/v7/PackV7.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace flasmo {

namespace {

constexpr std::size_t kMessageAt = kHeaderSizeV7 + 1;  // the IAP message after the command byte
constexpr std::size_t kMaxAnswerData = 128;
const wchar_t* const kStars = L"**************";

// The quiet failure: its cause was reported where it was found.
ErrorXML Quiet() { return ErrorXML(L"", 0); }

// A frame that ends at or before the command byte has no message and yields an empty span, which
// OnPacket drops.
std::span<const std::uint8_t> Message(const CPackV7& frame) {
  if (frame.m_len <= static_cast<std::int32_t>(kMessageAt)) return {};
  return std::span<const std::uint8_t>(frame.m_frame.data() + kMessageAt,
                                       static_cast<std::size_t>(frame.m_len) - kMessageAt);
}

// Skips the leading bytes and caps the rest at 128. A message that is too short gives an empty
// span, so callers need just one size test before they index.
std::span<const std::uint8_t> From(std::span<const std::uint8_t> m, std::size_t at) {
  if (m.size() <= at) return {};
  return m.subspan(at, std::min(m.size() - at, kMaxAnswerData));
}


struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::wstring FrameDump(const CPackV7& frame) {
  std::wstring dump;
  for (std::int32_t i = 0; i < frame.m_len; ++i) dump += vexo::Format(L" %02X", frame.m_frame[i]);
  return dump;
}

// Gives the number of 32-byte blocks in one fragment. A missing or zero fifth byte means 1; a
// reported 40 is cut to 31 blocks (992 bytes) for device code 0 and to 29 (928 bytes) otherwise.
int FragmentBlocksOf(std::span<const std::uint8_t> module, int deviceCode) {
  if (module.size() <= 4) return 1;
  const int k = std::max<int>(module[4], 1);
  return std::min(k, deviceCode == 0 ? 31 : 29);
}

// --- engine ---

CFlasmoEngine::CFlasmoEngine(IFlasmoHost& host, FlasmoSettings settings, WaitClock& clock)
    : m_host(host), m_settings(std::move(settings)), m_clock(clock) {
  // The index is the page number, with 0 for the loader itself.
  for (int n = 0; n < kPages; ++n) m_pages[static_cast<std::size_t>(n)] = std::make_unique<CPage>(*this, n);
}

CFlasmoEngine::~CFlasmoEngine() {
  // Joins the workers while the lock, the wake condition and the other pages they use still exist.
  for (auto& p : m_pages) p->Cancel();
}

void CFlasmoEngine::SetDevice(int identByte10, int deviceType, std::array<int, 3> firmwareVersion) {
  std::lock_guard lock(m_lock);
  m_settings.identByte10 = identByte10;
  m_settings.deviceType = deviceType;
  m_settings.firmwareVersion = firmwareVersion;
}

int CFlasmoEngine::FragmentBlocks() const {
  std::lock_guard lock(m_lock);
  return m_blocks;
}
int CFlasmoEngine::PageCount() const {
  std::lock_guard lock(m_lock);
  return m_pageCount;
}
int CFlasmoEngine::Activity() const {
  std::lock_guard lock(m_lock);
  return m_activity;
}

void CFlasmoEngine::SetLinkOpen(bool open) {
  {
    // Changed under the lock so that a worker that has just tested its condition and is about to
    // sleep cannot miss the change. A closed link ends a WaitAnswer at once.
    std::lock_guard lock(m_lock);
    m_linkOpen = open;
  }
  m_wake.notify_all();
}

void CFlasmoEngine::OnPacket(const CPackV7& frame) {
  const auto m = Message(frame);
  if (m.empty()) return;
  const Iap::PlainAnswer a = Iap::DecodePlain(m);
  const std::wstring errorText = a.error ? Iap::ErrorSuffix(a.errorCode) : std::wstring();
  // These two answers have data where the others have the page number. Their requests expect page
  // 0, so without this the data byte would spoil the match in OnAnswer.
  const std::uint8_t page = (a.code == Iap::kModule || a.code == Iap::kProcessors) ? 0 : a.page;
  {
    std::lock_guard lock(m_lock);
    // The pages get the answer one after another under a single lock, so one frame can satisfy the
    // page that asked and also refresh the row it describes.
    for (auto& p : m_pages) p->OnAnswer(a.code, page, a.value, a.error, errorText, frame);
  }
  m_wake.notify_all();
}

// --- page: answers (GUI thread, under the engine's lock) ---

void CPage::Signal() { m_signalled = true; }

// The lock is held throughout, so flags set after Signal, such as m_garbled, are in place before
// WaitAnswer can look at them.
void CPage::OnAnswer(std::uint8_t code, std::uint8_t page, std::uint16_t value, bool error,
                     const std::wstring& errorText, const CPackV7& frame) {
  IFlasmoHost& host = m_engine.m_host;
  const auto m = Message(frame);
  const auto report = [&](const std::wstring& text) { host.ReportFrame(text, FrameDump(frame)); };
  if (code != m_expectedCode || page != m_expectedPage) {
    // Another page's answer: the rows follow what the device reports while they are idle.
    if ((m_running && m_expectedCode != 0) || error) return;
    if (code == Iap::kModule && m_page == 0 && From(m, 1).size() >= 4) ShowModule(From(m, 1));
    if (code == Iap::kDescriptor && page == m_page && page >= 1 && page <= 8 && From(m, 2).size() >= 16)
      ShowDescriptor(From(m, 2));
    return;
  }
  // Only the page whose request this answers records the device's error.
  m_deviceError = error;
  switch (code) {
    case Iap::kModule: {
      Signal();
      if (error)
        return report(L"Сообщение с обобщенными параметрами модуля IAP получено с ошибкой" + errorText);
      const auto b = From(m, 1);
      // The first four bytes are needed: hardware, software, page count and active page. The
      // fifth, the fragment size, may be absent.
      if (b.size() < 4) {
        m_garbled = true;
        return report(L"Сообщение с обобщенными параметрами модуля IAP искажено");
      }
      // Stored whichever page asked, because ReadModule and DoLoad on that page need the count and
      // the fragment size; the loader's row is drawn by page 0 alone.
      m_engine.m_pageCount = b[2];
      m_engine.m_activity = b[3];
      m_engine.m_blocks = FragmentBlocksOf(b, m_engine.m_settings.deviceCode);
      if (m_page == 0) ShowModule(b);
      return;
    }
    case Iap::kDescriptor: {
      Signal();
      if (error) return report(L"Сообщение с описателем страницы памяти получено с ошибкой" + errorText);
      const auto b = From(m, 2);
      if (b.size() < 16) {
        m_garbled = true;
        return report(L"Сообщение с описателем страницы памяти искажено");
      }
      // A refresh started from page 2 also reads page 5. That answer ends page 2's wait, but the
      // row is drawn by page 5 itself through the branch for unrequested answers.
      if (page >= 1 && page <= 8 && page == m_page) ShowDescriptor(b);
      return;
    }
    case Iap::kClear:
    case Iap::kActivate:
    case Iap::kUpdate:
      Signal();
      if (error)
        report((code == Iap::kClear ? L"Очистка страницы произошла с ошибкой"
                : code == Iap::kActivate ? L"Установка активности страницы произошла с ошибкой"
                                         : L"Обновление состояния страницы произошла с ошибкой") +
               errorText);
      return;
    case Iap::kFragment:
      // Only recorded here; WaitAnswer compares it with the offset that was sent.
      m_answerOffset = value;
      Signal();
      if (error) report(L"Запись фрагмента произошла с ошибкой" + errorText);
      return;
    case Iap::kProcessors:
      if (error) {
        Signal();
        return report(L"Сообщение с описателями процессоров устройства искажено получено с ошибкой" +
                      errorText);
      }
      CheckProcessors(From(m, 1), frame);
      Signal();
      return;
    default:
      return;
  }
}

// Compares the batch file's descriptor with the processors the device reports. Byte 3 is the
// localisation, byte 4 the count, and from byte 5 there are five bytes for each processor, its
// number first and its execution second. A refusal is reported here and marks the answer garbled,
// so that WaitAnswer then fails without a second report.
void CPage::CheckProcessors(std::span<const std::uint8_t> b, const CPackV7& frame) {
  IFlasmoHost& host = m_engine.m_host;
  const FlasmoSettings& s = m_engine.m_settings;
  const auto refuse = [&](const std::wstring& text) {
    m_garbled = true;
    host.ReportFrame(text, FrameDump(frame));
  };
  const std::size_t count = b.size() >= 5 ? b[4] : 0;
  // Two processors, for example, need at least 15 bytes.
  if (b.size() < 5 || b.size() < 5 * count + 5)
    return refuse(L"Сообщение с описателями процессоров устройства искажено");
  const FirmwareTrailer& t = s.trailer;
  // A value of -1 means that no descriptor was read, so there is nothing to compare and the answer
  // passes.
  if (t.local < 0 || t.numProc < 0 || t.typProc < 0) return;
  if (t.local != b[3])
    return refuse(
        vexo::Format(L"Неверная локализация (вариант) микропрограммы, нужна %d, в файле %d", b[3], t.local));
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < count && !found; ++i)
    if (b[5 + 5 * i] == t.numProc) found = i;
  if (!found)
    return refuse(vexo::Format(L"Микропрограмма для недопустимого номера процессора %d", t.numProc));
  const int execution = b[5 + 5 * *found + 1];
  if (execution != t.typProc)
    return refuse(
        vexo::Format(L"Микропрограмма для недопустимого исполнения процессора, нужно %d, в файле %d",
                     execution, t.typProc));
  const std::size_t tag = 5 * count + 5;
  // An optional stamp follows the processors: 'T' and four bytes of seconds since 1900, at bytes
  // 15 to 19 for two processors. The times are compared only when the three version numbers agree;
  // a file with another version goes on whatever its date.
  if (s.firmwareVersion[0] == t.version[1] && s.firmwareVersion[1] == t.version[2] &&
      s.firmwareVersion[2] == t.version[3] && b.size() >= tag + 5 && b[tag] == 'T') {
    const std::uint32_t raw =
        b[tag + 1] | b[tag + 2] << 8 | b[tag + 3] << 16 | std::uint32_t{b[tag + 4]} << 24;
    const std::int64_t device = Seconds1900ToUnix(raw);
    // Equal times count as current too, so the same build is not loaded again.
    if (t.create <= device)
      host.StopAsCurrent(L"Data in file " + LocalTimeText(t.create, "%d.%m.%Y %H:%M:%S") + L" <= " +
                         L" in LU " + LocalTimeText(device, "%d.%m.%Y %H:%M:%S") + L" - " +
                         vexo::Format(L"%d.%d stop with warning, exitcode=3", s.unitIdent, s.dValue));
  }
}

// Needs at least four bytes, which the callers test. Active page 0 means that the loader itself
// runs, and then its button has nothing to activate.
void CPage::ShowModule(std::span<const std::uint8_t> b) {
  IFlasmoHost& host = m_engine.m_host;
  m_hardware = b[0];
  m_software = b[1];
  m_engine.m_pageCount = b[2];
  m_engine.m_activity = b[3];
  m_active = b[3] == 0;
  host.EnableButton(0, !m_active);
  host.SetBox(0, m_active, true);
  host.SetText(0, Field::kHardware, vexo::Format(L"%d", m_hardware));
  host.SetText(0, Field::kSoftware, vexo::Format(L"%d", m_software));
  // With a page count of 4, rows 5 to 8 are blanked and marked absent.
  for (int n = b[2] + 1; n <= 8; ++n) {
    host.SetBox(n, false, false);
    for (const Field f : {Field::kState, Field::kHardware, Field::kSoftware, Field::kDescriptor})
      host.SetText(n, f, L"");
    host.SetButton(n, L"Отсутствует");
    host.EnableButton(n, false);
  }
}

void CPage::ShowDescriptor(std::span<const std::uint8_t> b) {
  IFlasmoHost& host = m_engine.m_host;
  const auto d = Iap::DecodeDescriptor(b);
  // A descriptor that cannot be decoded leaves the row and the state as they were.
  if (!d) return;
  bool enabled = true;
  std::wstring caption;
  m_name.clear();
  switch (d->state) {
    case Iap::kEmpty:
      m_state = kEmpty;
      m_stateText = L"Пусто";
      caption = L"Загрузить";
      break;
    case Iap::kFirmware:
      m_state = kFirmware;
      m_stateText = vexo::Format(L"%d", d->length);
      m_active = d->active;
      // The running page can be neither cleared nor activated from its row, so its button is
      // switched off.
      enabled = !m_active;
      caption = m_active ? L"Нет действий" : L"Меню";
      m_name = d->text;
      break;
    default:
      // Whatever is neither empty nor firmware, a half-done load included, has to be cleared
      // before the page can be loaded again.
      m_state = kMustClear;
      m_stateText = d->state == Iap::kLoading ? L"Загрузка" : L"Мусор";
      caption = L"Очистить";
  }
  m_hardware = d->hardware;
  m_software = d->software;
  host.SetBox(m_page, m_active, enabled);
  host.SetButton(m_page, caption);
  host.EnableButton(m_page, enabled);
  host.SetText(m_page, Field::kState, m_stateText);
  host.SetText(m_page, Field::kHardware, vexo::Format(L"%d", m_hardware));
  host.SetText(m_page, Field::kSoftware, vexo::Format(L"%d", m_software));
  host.SetText(m_page, Field::kDescriptor, m_name);
}

// --- page: the action (worker thread) ---

CPage::~CPage() { Cancel(); }

// Starts an action on a new worker thread; false when one is running or the thread cannot be made.
bool CPage::Ask(int action) {
  if (m_running) return false;
  // The last worker may have reset m_running and still be in its final calls to the host. It must
  // be joined before m_worker is assigned again, since assigning to a joinable thread ends the
  // program, and so Ask has to be called from another thread than that worker.
  if (m_worker.joinable()) m_worker.join();
  m_action = action;
  // Reset only after the join, because the old thread reads the flag until it ends.
  m_cancel = false;
  IFlasmoHost& host = m_engine.m_host;
  // Clearing and activating switch the button off, whereas the other actions turn it into the
  // cancel button.
  if (action == kClear || action == kActivate) {
    host.EnableButton(m_page, false);
    host.SetButton(m_page, L"Нет действий");
  } else {
    host.SetButton(m_page, L"Отменить");
  }
  // Set before the thread starts; set afterwards, it could overwrite the false with which a quick
  // Run ends.
  m_running = true;
  try {
    m_worker = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    m_running = false;
    host.Report(L"CPage::Ask " + vexo::FromUtf8(e.what()), false);
    return false;
  }
  return true;
}

// Asks the action to stop and blocks until its thread has ended, so it must not be called from the
// worker itself.
void CPage::Cancel() {
  if (m_running) {
    {
      // The flag is set under the lock so that a worker about to wait sees it or gets the wake-up.
      std::lock_guard lock(m_engine.m_lock);
      m_cancel = true;
    }
    m_engine.m_wake.notify_all();
  }
  // Outside the test above, because a finished action also leaves a thread to join.
  if (m_worker.joinable()) {
    m_worker.join();
    if (m_cancel) Status(L"Отмена");
  }
}

void CPage::CancelCheck() const {
  // The empty text keeps Run from reporting a cancel as an error.
  if (m_cancel) throw Quiet();
}

std::wstring CPage::Prefix() const {
  return vexo::Format(L"%d.%d ", m_engine.m_settings.unitIdent, m_engine.m_settings.dValue);
}

void CPage::Status(const std::wstring& text) {
  // The loader's row shows progress in the hardware column instead of the state column.
  m_engine.m_host.SetText(m_page, m_page == 0 ? Field::kHardware : Field::kState, text);
}

void CPage::ClearView() {
  IFlasmoHost& host = m_engine.m_host;
  host.SetText(m_page, Field::kHardware, kStars);
  host.SetText(m_page, Field::kSoftware, kStars);
  if (m_page != 0) {
    host.SetText(m_page, Field::kState, L"");
    host.SetText(m_page, Field::kDescriptor, kStars);
  }
}

// Sends one message and, with `await`, sets up what WaitAnswer will look for. Without it the
// expected code is 0, so the answer takes the path for unrequested ones in OnAnswer and merely
// refreshes the row.
void CPage::Send(std::span<const std::uint8_t> message, bool await) {
  CPackV7 frame;
  if (!frame.SetServiceData(3, message, 3))
    throw ErrorXML(L"CPage::Send: длина сообщения больше допустимой", 0);
  {
    // The expectation is in place before the frame leaves; otherwise a quick answer could go
    // unmatched or have its signal wiped out.
    std::lock_guard lock(m_engine.m_lock);
    m_signalled = false;
    m_expectedCode = await ? message[0] & 0x7F : 0;
    m_expectedPage = await && message.size() > 1 ? message[1] : 0;
    m_garbled = m_deviceError = false;
    // Kept for WaitAnswer, which repeats the message when no answer comes.
    m_last.assign(message.begin(), message.end());
  }
  m_engine.m_host.SendFrame(frame);
}

// Waits for the answer to the last Send. Each timeout but the last sends the message again, so it
// goes out at most kTries times, the caller's first sending included. Returns on a good answer and
// throws otherwise, with `text` when the tries are used up.
void CPage::WaitAnswer(const std::wstring& text) {
  WaitClock& clock = m_engine.m_clock;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    std::unique_lock lock(m_engine.m_lock);
    auto deadline = clock.Now() + kAnswerWait;
    while (clock.WaitUntil(lock, m_engine.m_wake, deadline,
                           [&] { return m_signalled || m_cancel || !m_engine.m_linkOpen; })) {
      // These causes need no text: OnAnswer has already reported a bad answer, and a cancel or a
      // closed link is no device error.
      if (m_garbled || m_deviceError || !m_engine.m_linkOpen || m_cancel) throw Quiet();
      // Offsets matter just for fragments before the last one; for other requests the matching
      // code and page are enough.
      if (m_expectedCode != Iap::kFragment || m_lastFragment) return;
      const int k = m_engine.m_blocks;
      // The device acknowledges with the offset it expects next: after a fragment sent at 58 with
      // 29 blocks that is 87. A higher offset other than 87 breaks the sequence, and 58 or lower
      // belongs to an earlier fragment.
      if (m_answerOffset == m_sentOffset + k) return;
      if (m_answerOffset > m_sentOffset)
        throw ErrorXML(
            vexo::Format(L"Нарушение фрагментации данных - ожидаемый номер фрагмента %d, полученный %d",
                         m_sentOffset + k, m_answerOffset),
            0);
      // An older acknowledgement: it costs no try.
      m_signalled = false;
      deadline = clock.Now() + kAnswerWait;
    }
    if (attempt == kTries) break;
    // A copy, because Send refills m_last from the span it is given and must not read from the
    // vector it is rewriting.
    const std::vector<std::uint8_t> again = m_last;
    lock.unlock();
    Send(again);
  }
  throw ErrorXML(text, 0);
}

// Reads the module first, since its answer brings the page count that bounds the loop below. The
// descriptors are then requested one at a time, as a page can expect a single answer.
void CPage::ReadModule() {
  Status(L"IAP");
  Request(Iap::kModule, 0);
  WaitAnswer(L"Нет ответа на запрос обобщенных параметров модуля IAP");
  bool processors = false;
  {
    // SetDevice may change these settings from another thread.
    std::lock_guard lock(m_engine.m_lock);
    const FlasmoSettings& s = m_engine.m_settings;
    processors = s.batch && !(s.identByte10 == 1 && s.deviceType != 13);
  }
  if (processors) {
    Request(Iap::kProcessors, 0);
    // A file that does not suit the device makes this wait throw, before a page descriptor is
    // requested.
    WaitAnswer(L"Нет ответа на запрос описателя процессоров устройства");
  }
  const int count = m_engine.PageCount();
  for (int n = 1; n <= count; ++n) {
    Status(vexo::Format(L"стр.%d", n));
    CancelCheck();
    Request(Iap::kDescriptor, static_cast<std::uint8_t>(n));
    WaitAnswer(vexo::Format(L"Нет ответа на запрос параметров страницы %d", n));
  }
  // The lock covers m_hardware and m_stateText, which OnAnswer writes. This last text replaces the
  // progress shown during the reading.
  std::lock_guard lock(m_engine.m_lock);
  Status(m_page == 0 ? vexo::Format(L"%d", m_hardware) : m_stateText);
}

// Returns the common part of the log text, so that the caller's closing line matches the opening
// one.
std::wstring CPage::Begin(const std::wstring& action, const std::wstring& status) {
  const std::wstring what = Prefix() + action;
  m_engine.m_host.Report(what + L" НАЧАЛО", false);
  ClearView();
  Status(status);
  return what;
}

void CPage::DoClear() {
  const auto n = static_cast<std::uint8_t>(m_page);
  const std::wstring what = Begin(vexo::Format(L"очистка страницы %d", m_page), L"Очистка");
  Request(Iap::kClear, n);
  WaitAnswer(vexo::Format(L"Нет ответа на запрос очистки страницы %d", m_page));
  CancelCheck();
  Status(L"Обновление");
  // The answer to the clear just confirms it; the descriptor brings the new state into the row and
  // into m_state.
  Request(Iap::kDescriptor, n);
  WaitAnswer(vexo::Format(L"Нет ответа на запрос описателя страницы %d", m_page));
  m_engine.m_host.Report(what + L" КОНЕЦ", false);
}

void CPage::DoActivate() {
  IFlasmoHost& host = m_engine.m_host;
  const auto n = static_cast<std::uint8_t>(m_page);
  const std::wstring what = Begin(vexo::Format(L"активация страницы %d", m_page), L"Активация");
  Request(Iap::kActivate, n);
  WaitAnswer(m_page == 0 ? std::wstring(L"Нет ответа на запрос активации загрузчика")
                         : vexo::Format(L"Нет ответа на запрос активации страницы %d", m_page));
  host.ForgetGrants();
  const bool serial = m_engine.m_settings.connectKind == 0;
  // The unit restarts; a cancel ends the wait at once, and a closed port is opened again
  // either way, so that the link outlives the cancel.
  if (serial) host.ClosePort();
  bool cancelled = false;
  {
    WaitClock& clock = m_engine.m_clock;
    std::unique_lock lock(m_engine.m_lock);
    // The wait looks at m_cancel alone, so packets arriving meanwhile or a link reported closed do
    // not shorten the time given to the restart.
    for (int step = 0; step < (serial ? kSerialRestartSteps : kNetRestartSteps) && !cancelled; ++step)
      cancelled =
          clock.WaitUntil(lock, m_engine.m_wake, clock.Now() + kRestartStep, [&] { return m_cancel.load(); });
  }
  if (serial) host.OpenPort();
  CancelCheck();
  // Done only when the device reports the page (or its loader) running.
  if (m_page == 0) {
    Request(Iap::kModule, 0);
    WaitAnswer(L"Нет ответа на запрос обобщенных параметров модуля IAP");
  } else {
    Request(Iap::kDescriptor, n);
    WaitAnswer(vexo::Format(L"Нет ответа на запрос описателя страницы %d", m_page));
  }
  {
    std::lock_guard lock(m_engine.m_lock);
    // Judged from the answer just received: active page 0 for the loader, or firmware marked
    // active for a page.
    const bool running = m_page == 0 ? m_engine.m_activity == 0 : (m_state == kFirmware && m_active);
    if (!running) throw ErrorXML(vexo::Format(L"Страница %d не стала активной после активации", m_page), 0);
  }
  host.Report(what + L" КОНЕЦ", false);
}

void CPage::DoLoad() {
  IFlasmoHost& host = m_engine.m_host;
  const auto n = static_cast<std::uint8_t>(m_page);
  const std::wstring path = vexo::FromUtf8(m_path.string());
  ClearView();
  Status(L"Загрузка");
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(m_path.c_str(), "rb"));
  if (!file) throw ErrorXML(L"Ошибка при открытии файла " + path, static_cast<std::uint32_t>(errno));
  long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
    throw ErrorXML(L"Ошибка при определении размера файла " + path, static_cast<std::uint32_t>(errno));
  if (size % kImageBlock != 0) throw ErrorXML(L"Длина файла образа микропрограммы не кратна 32", 0);
  if (size == 0) throw ErrorXML(L"Файл образа микропрограммы пуст: " + path, 0);
  if (static_cast<std::uintmax_t>(size) > kMaxLoadBytes)
    throw ErrorXML(L"Файл образа микропрограммы больше 2 МБ, страница его не вмещает: " + path, 0);
  // Known only after a module answer, so the device has to be read before a load.
  const int k = m_engine.FragmentBlocks();
  if (k < 1) throw ErrorXML(L"Размер фрагмента не получен от устройства", 0);
  const std::size_t chunk = static_cast<std::size_t>(k) * kImageBlock;
  // Rounded up. With 31 blocks a chunk is 992 bytes, and a file of 3200 bytes goes in four
  // fragments at offsets 0, 31, 62 and 93, the last one with 224 bytes.
  const std::size_t count = (static_cast<std::size_t>(size) + chunk - 1) / chunk;
  const std::wstring what = Prefix() + vexo::Format(L"загрузка в страницу %d файла %s", m_page, path);
  host.Report(what + L" НАЧАЛО", false);
  std::vector<std::uint8_t> buffer(chunk);
  for (std::size_t i = 0; i < count && !m_cancel; ++i) {
    const std::size_t got = std::fread(buffer.data(), 1, chunk, file.get());
    // A short read is accepted for the last fragment alone; earlier it would shift the offsets of
    // what follows.
    if (got == 0 || (got < chunk && i + 1 < count) || std::ferror(file.get()))
      throw ErrorXML(L"Ошибка при чтении файла " + path, static_cast<std::uint32_t>(errno));
    if (m_cancel) break;
    Status(vexo::Format(L"ф.%d/%d", i + 1, count));
    const bool last = i + 1 == count;
    // Counted in 32-byte blocks, not bytes.
    const auto offset = static_cast<std::uint16_t>(i * static_cast<std::size_t>(k));
    {
      // Set before Send, so that an immediate answer is judged against this fragment and not the
      // previous one.
      std::lock_guard lock(m_engine.m_lock);
      m_sentOffset = offset;
      m_lastFragment = last;
      m_answerOffset = -1;
    }
    Send(Iap::PlainFragment(n, offset, last, std::span<const std::uint8_t>(buffer.data(), got)));
    try {
      WaitAnswer(vexo::Format(L"Нет ответа на запрос передачи в страницу %d фрагмента %d", m_page, i + 1));
    } catch (const ErrorXML&) {
      // A cancelled wait throws as well. It is swallowed here so that control reaches the clean-up
      // below, which the exception would otherwise skip.
      if (!m_cancel) throw;
    }
  }
  file.reset();
  if (m_cancel) {
    // The half-written page is cleared and its descriptor asked for without waiting, because with
    // m_cancel set a WaitAnswer would throw at once. The answers still refresh the row.
    Request(Iap::kClear, n, false);
    Request(Iap::kDescriptor, n, false);
    throw Quiet();
  }
  Status(L"Обновление");
  Request(Iap::kUpdate, n);
  WaitAnswer(vexo::Format(L"Нет ответа на запрос обновления состояния страницы %d", m_page));
  Status(L"Чтение");
  // Brings in the state by which the batch course decides whether the load became firmware.
  Request(Iap::kDescriptor, n);
  WaitAnswer(vexo::Format(L"Нет ответа на запрос чтения описателя страницы %d", m_page));
  host.Report(what + L" КОНЕЦ", false);
}

// The body of the worker thread: runs the action, turns exceptions into an outcome and frees the
// page for the next action before it tells the host.
void CPage::Run() {
  IFlasmoHost& host = m_engine.m_host;
  // Copied because m_action is reset before the host is told which action ended.
  const int action = m_action;
  Outcome outcome = Outcome::kDone;
  try {
    switch (action) {
      case kRefresh:
        m_engine.m_host.SetText(m_page, Field::kHardware, L"Обновл.");
        CancelCheck();
        ReadModule();
        break;
      case kStates:
        Status(L"Обновл.");
        Request(Iap::kUpdate, 0);
        WaitAnswer(L"Нет ответа на запрос состояния страниц");
        CancelCheck();
        ReadModule();
        break;
      case kClear:
        DoClear();
        break;
      case kActivate:
        DoActivate();
        break;
      case kLoad:
        DoLoad();
        break;
      default:
        break;
    }
  } catch (const ErrorXML& e) {
    outcome = m_cancel ? Outcome::kCancelled : Outcome::kFailed;
    // The row then shows what the device holds; the loader's row has no descriptor.
    if (m_engine.m_linkOpen && !m_cancel && m_page != 0) {
      const auto n = static_cast<std::uint8_t>(m_page);
      try {
        // Sent without waiting, and a further error is dropped, so that the first failure is the
        // one reported.
        Request(Iap::kUpdate, n, false);
        Request(Iap::kDescriptor, n, false);
      } catch (const ErrorXML&) {
      }
    }
    if (!e.Text().empty()) {
      // Code 0 means that the text says everything; another code is a system error and is
      // formatted together with the text.
      if (e.Code() == 0)
        host.Report(e.Text(), false);
      else
        host.Report(FormatWinError(e.Text(), e.Code()), true);
    }
  }
  // A cancel that arrived after the action's last check still makes the outcome a cancelled one.
  if (m_cancel) outcome = Outcome::kCancelled;
  if (outcome != Outcome::kCancelled && m_engine.m_linkOpen && m_page == 0)
    host.SetButton(0, L"Активировать");
  {
    std::lock_guard lock(m_engine.m_lock);
    // With nothing expected, later answers update this row as unrequested ones.
    m_expectedCode = m_expectedPage = 0;
    m_lastFragment = false;
  }
  // The page takes a new action from here on; Ask waits for this tail of the thread.
  m_action = kIdle;
  m_running = false;
  // Called without the engine's lock and after the page is free. When the host returns false,
  // nothing more is announced or sent.
  const bool goesOn = host.ActionEnded(m_page, action, outcome);
  if (goesOn && action == kActivate) {
    host.Activated();
    CPackV7 ident;
    if (ident.SetServiceData(0, {}, 3)) host.SendFrame(ident);
  }
}

}  // namespace flasmo
