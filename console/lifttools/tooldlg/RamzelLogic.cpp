/*
 * Reads and writes a lift unit's NVRAM on a worker thread, one request at a time. Launch starts
 * the worker, and Run carries out a check, save, load or list of byte writes and reports the end
 * to the host. A step stores its request as pending and sends it, then Wait blocks until OnAnswer,
 * called from outside, has matched a reply and set the event. The pending request and its reply
 * flags are shared under the lock. Failures travel as ErrorXML, where an empty text ends the
 * action without a message. Load compares a file with the version word that Check has read.
 */
#include "console/lifttools/tooldlg/RamzelLogic.h"

#include <string>
#include <system_error>

#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/NvramRequest.h"
#include "common/link/netdoc/DevTypes.h"
#include "console/lifttools/tooldlg/UnitAnswers.h"
#include "console/model/Lift.h"
#include "platform/errors/SystemError.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Format.h"

namespace vexo::tooldlg {

namespace {

constexpr std::uint32_t kIdentKind = 58, kIdentSub = 0;

std::wstring PathText(const std::filesystem::path& path) { return path.wstring(); }

}  // namespace

RamzelLogic::RamzelLogic(CLift& lift, IHost& host, LinkClock& clock, Send send)
    : m_lift(lift), m_host(host), m_clock(clock), m_send(std::move(send)) {
  // The default sender captures `this`, so the object must stay at its address.
  if (!m_send)
    m_send = [this](const UnitRequest& r) { return SendToUnit(m_lift, kHeader, std::span(&r, 1)); };
}

// Close wakes a waiting worker and Join waits for it, since it uses the members until its end.
RamzelLogic::~RamzelLogic() {
  Close();
  Join();
}

// The low byte holds the first two numbers as tens and units, the high byte the third: 0x0517 has
// low byte 23 and gives 2.3.5. Empty until Check has read word 0.
std::wstring RamzelLogic::VersionText() const {
  if (!m_versionKnown) return {};
  const std::uint16_t w = m_word0;
  const int low = w & 0xFF;
  return Format(L"%d.%d.%d", low / 10, low % 10, w >> 8);
}

std::wstring RamzelLogic::Title() const {
  return L"Ramzel " + m_lift.GetNameForUser() + DevTypeName(m_lift) + L" " + VersionText();
}

// The extension carries type, model and version without dots: type 7, model 2, version 2.3.5 give
// .N0702235. LoadFilter selects by the same first part.
std::wstring RamzelLogic::FileName() const {
  std::wstring version = VersionText();
  std::erase(version, L'.');
  const std::wstring head =
      m_lift.IsAddressedByNumber()
          ? Format(L"%05d", m_lift.GetNumber())
          : Format(L"%05d_%03d_%02d_%03d", m_lift.SubNet, m_lift.UM, m_lift.CLiftB::Slot, m_lift.Addr);
  return head + Format(L".N%02d%02d%s", m_lift.CDev::Type, m_lift.CDev::Model, version);
}

std::wstring RamzelLogic::SaveFilter() const {
  std::wstring version = VersionText();
  std::erase(version, L'.');
  return Format(L"Образы NVRAM (*.N%02d%02d%s)", m_lift.CDev::Type, m_lift.CDev::Model, version);
}

// The version is left open, so images of other versions can be picked; Load then asks before using
// one.
std::wstring RamzelLogic::LoadFilter() const {
  return Format(L"Образы NVRAM (*.N%02d%02d*)", m_lift.CDev::Type, m_lift.CDev::Model);
}

bool RamzelLogic::Start(Action action, const std::filesystem::path& path) { return Launch(action, path, {}); }

bool RamzelLogic::StartWrites(Writes writes) { return Launch(kWrite, {}, std::move(writes)); }

bool RamzelLogic::Launch(Action action, std::filesystem::path path, Writes writes) {
  if (m_running || m_closing) return false;
  // Collects the finished worker, because assigning over a joinable std::thread ends the process.
  // Host callbacks run on that worker, so a new action must not be started from inside them: the
  // thread would join itself.
  Join();
  m_cancel = false;
  // Set before the thread exists, since Run clears it at its end and a quick action could finish
  // first.
  m_running = true;
  try {
    m_worker = std::thread(
        [this, action, path = std::move(path), writes = std::move(writes)] { Run(action, path, writes); });
  } catch (const std::system_error& e) {
    // No worker ran, so Ended is not called; the false result tells the caller.
    m_running = false;
    const auto code = static_cast<std::uint32_t>(e.code().value());
    m_host.Error(Format(L"::CreateThread(AskLift: %d (0x%x) - %s", code, code, SystemErrorText(code)));
    return false;
  }
  return true;
}

// The flag is set before the event, so that the woken worker sees it. The action ends at its next
// look at the flag, not at once.
void RamzelLogic::Cancel() {
  m_cancel = true;
  m_answer.Set();
}

// Also bars new launches and wakes a worker waiting for the slot. It does not wait for the
// worker's end; Join does.
void RamzelLogic::Close() {
  m_closing = true;
  m_cancel = true;
  m_answer.Set();
  m_slotFree.Set();
}

void RamzelLogic::Join() {
  if (m_worker.joinable()) m_worker.join();
}

void RamzelLogic::OnSlotPause(bool paused) {
  if (paused) {
    // The slot event is reset before the answer event is set: Wait, woken by the latter, tells a
    // pause from an answer by the former.
    m_slotFree.Reset();
    m_answer.Set();
  } else {
    m_slotFree.Set();
  }
}

void RamzelLogic::OnAnswer(const CMesLU& mes) {
  if (mes.Kind() != kAnswer58) return;
  std::lock_guard lock(m_lock);
  // A reply of another subkind than the pending one is dropped, so a late identification cannot
  // end an NVRAM wait.
  if (mes.Subkind() != m_pending.subkind) return;
  const bool marked = HasNoAnswerMark(mes);
  if (mes.Subkind() == kIdentSub) {
    if (marked) {
      m_repeat = true;
    } else {
      m_lift.ApplyMes(mes);
      m_nvramWords = m_lift.Bit2_3 != 0;
    }
    m_answer.Set();
    return;
  }
  if (mes.Subkind() != NvramRequest::kSubkind) return;
  if (marked) {
    m_repeat = true;
    m_answer.Set();
    return;
  }
  const auto reply = NvramRequest::Decode(mes);
  if (!reply) {
    // An undecodable reply ends the action in Wait, while a marked one makes it send again.
    m_bad = true;
    m_answer.Set();
    return;
  }
  // Resending can bring the same reply twice. One for an earlier address, or for a read while a
  // write is pending, must not pass as the current value.
  if (reply->address != m_pending.address || reply->read != m_pending.read) return;
  m_value = reply->value;
  m_answer.Set();
}

void RamzelLogic::Request(const Pending& pending) {
  {
    std::lock_guard lock(m_lock);
    m_pending = pending;
  }
  SendPending();
}

void RamzelLogic::SendPending() {
  // Reset before sending, so that a quick reply's signal is not wiped out.
  m_answer.Reset();
  // Waits for a paused slot for at most kSlotMs and then sends regardless.
  if (!m_slotFree.IsSet()) m_clock.Wait(m_slotFree, kSlotMs);
  Pending p;
  {
    std::lock_guard lock(m_lock);
    m_bad = m_repeat = false;
    // The request is copied so that the lock is free during the send. It stays pending, and
    // calling this again repeats it unchanged.
    p = m_pending;
  }
  const auto payload =
      p.read ? NvramRequest::ReadWord(p.address) : NvramRequest::WriteByte(p.address, p.value);
  m_send({NvramRequest::kKind, NvramRequest::kSubkind, payload});
}

void RamzelLogic::ReadWord(std::uint32_t word) { Request({NvramRequest::kSubkind, word, true, 0}); }

void RamzelLogic::WriteByte(std::uint32_t address, std::uint8_t value) {
  Request({NvramRequest::kSubkind, address, false, value});
}

// Returns the value of the matched reply, or throws once kSends sends have gone unanswered.
// Request made the first send; with kSends at 3, two timeouts send again and the third throws. A
// marked reply uses up a try just as a timeout does.
std::uint32_t RamzelLogic::Wait(const std::wstring& noAnswer) {
  for (int tries = 0;;) {
    if (m_clock.Wait(m_answer, kAnswerMs)) {
      if (!m_slotFree.IsSet()) {
        // The pause woke us: the request goes again once the slot is back, at no try.
        SendPending();
        continue;
      }
      // The block ends before the resend below, because SendPending takes the same lock.
      std::lock_guard lock(m_lock);
      if (m_bad || m_cancel) throw ErrorXML(L"", 0);
      if (!m_repeat) return m_value;
    }
    if (tries < kSends - 1) SendPending();
    if (++tries >= kSends) throw ErrorXML(noAnswer, 0);
  }
}

std::wstring RamzelLogic::LogPrefix(const wchar_t* what, const std::filesystem::path& path) const {
  if (m_lift.IsAddressedByNumber()) return Format(L"%d - %s %s", m_lift.GetNumber(), what, PathText(path));
  return Format(L"%d:%d:%d:%d - %s %s", m_lift.SubNet, m_lift.UM, m_lift.CLiftB::Slot, m_lift.Addr, what,
                PathText(path));
}

void RamzelLogic::Check() {
  m_host.Progress(L"Определение параметров...");
  for (int attempt = 0; attempt < kSends;) {
    m_answer.Reset();
    {
      // Sent from here and not through SendPending, which builds NVRAM payloads only. The pending
      // subkind still has to be set, or OnAnswer would drop the reply.
      std::lock_guard lock(m_lock);
      m_pending = {kIdentSub, 0, false, 0};
      m_repeat = false;
    }
    m_send({kIdentKind, kIdentSub, {}});
    m_clock.Wait(m_answer, kIdentMs);
    if (!m_slotFree.IsSet()) {
      m_clock.Wait(m_slotFree, kSlotMs);
      // A pause costs no attempt; the identification is sent again after the slot wait.
      continue;
    }
    if (m_cancel) throw ErrorXML(L"", 0);
    if (m_nvramWords) break;
    ++attempt;
  }
  if (!m_nvramWords) throw ErrorXML(L"Устройство не отвечает", 0);
  ReadWord(0);
  m_word0 = static_cast<std::uint16_t>(Wait(L"Нет ответа на запрос слова 0"));
  m_versionKnown = true;
  ReadWord(8);
  // Words hold their low byte first, so the high byte of word 8 is byte 17 of the image.
  m_word8High = static_cast<int>((Wait(L"Нет ответа на запрос слова 8") >> 8) & 0xFF);
}

void RamzelLogic::Save(const std::filesystem::path& path) {
  m_host.Progress(L"Выгрузка...");
  m_prefix = LogPrefix(L"выгрузка NVRAM в файл", path);
  m_host.Log(m_prefix + L" НАЧАЛО");
  std::string image;
  for (std::uint32_t w = 0; w < NvramRequest::kWords; ++w) {
    ReadWord(w);
    m_host.Progress(Format(L"Выгрузка %d/%d", w + 1, NvramRequest::kWords));
    const std::uint32_t value = Wait(Format(L"Нет ответа на запрос слова %d", w + 1));
    // Low byte first: word 0x0517 is stored as 0x17, 0x05. Load puts bytes 0 and 1 together in the
    // same order for its version test.
    image.push_back(static_cast<char>(value & 0xFF));
    image.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  // Only a whole image replaces the file: a failed or cancelled save keeps the old one.
  int error = 0;
  if (!WriteFileAtomically(path, image, &error))
    throw ErrorXML(L"Ошибка при выводе в файл " + PathText(path), static_cast<std::uint32_t>(error));
  if (!m_cancel) m_host.Log(m_prefix + L" КОНЕЦ");
}

void RamzelLogic::Load(const std::filesystem::path& path) {
  m_host.Progress(L"Загрузка...");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw ErrorXML(L"Ошибка при открытии файла " + PathText(path),
                   static_cast<std::uint32_t>(ec ? ec.value() : ENOENT));
  const auto bytes = ReadWholeFile(path);
  if (!bytes) throw ErrorXML(L"Ошибка при чтении файла " + PathText(path), static_cast<std::uint32_t>(errno));
  if (bytes->size() < 2) throw ErrorXML(L"Ошибка при чтении файла " + PathText(path), 0);
  // Every byte goes to its own address: a longer file would write past the unit's memory.
  if (bytes->size() != NvramRequest::kBytes) throw ErrorXML(L"Размер файла NVRAM должен быть 64 байта", 0);
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>((*bytes)[i]); };
  // These questions come before the first write, so a refusal leaves the unit as it was. The empty
  // error text ends the action without a message.
  if ((byte(0) | byte(1) << 8) != m_word0 &&
      !m_host.Ask(L"Версии микропрограмм в файле и в блоке не соответсвуют, все равно загрузить ?"))
    throw ErrorXML(L"", 0);
  if (byte(NvramRequest::kActiveByte) != NvramRequest::kActive &&
      !m_host.Ask(L"Образ NVRAM в файле не активен, все равно загрузить ?"))
    throw ErrorXML(L"", 0);
  m_prefix = LogPrefix(L"загрузка NVRAM из файла", path);
  m_host.Log(m_prefix + L" НАЧАЛО");
  // One byte at a time, each confirmed before the next. Stopping midway does not undo the bytes
  // already written, but the active byte has not been sent by then.
  for (std::uint32_t k = 0; k < NvramRequest::kBytes; ++k) {
    m_host.Progress(Format(L"Загрузка %d/%d", k + 1, NvramRequest::kBytes));
    if (k == NvramRequest::kActiveByte) continue;
    WriteByte(k, byte(k));
    Wait(Format(L"Нет ответа на запись байта %d", k + 1));
  }
  // The table is switched on only when every other byte is in place.
  m_host.Progress(L"Загрузка 17");
  WriteByte(NvramRequest::kActiveByte, byte(NvramRequest::kActiveByte));
  Wait(L"Нет ответа на запись байта 17");
  if (!m_cancel) m_host.Log(m_prefix + L" КОНЕЦ");
}

// Writes in the order given and stops at the first failure; the remaining pairs are not sent.
void RamzelLogic::Write(const Writes& writes) {
  for (const auto& [address, value] : writes) {
    WriteByte(address, value);
    Wait(Format(L"Нет ответа на запись байта %d", address));
  }
}

// The worker's whole run. Actions have to report failure as ErrorXML, because another exception
// leaving a thread function ends the process.
void RamzelLogic::Run(Action action, std::filesystem::path path, Writes writes) {
  m_prefix.clear();
  bool ok = true;
  try {
    switch (action) {
      case kCheck:
        Check();
        break;
      case kSave:
        Save(path);
        break;
      case kLoad:
        Load(path);
        break;
      case kWrite:
        Write(writes);
        break;
    }
  } catch (const ErrorXML& e) {
    ok = false;
    if (m_cancel) m_host.Log(m_prefix + L" ОТМЕНА");
    // A cancel, a refused question and an undecodable reply come with empty text and show no
    // error.
    if (!e.Text().empty())
      m_host.Error(e.Code() != 0 ? e.Text() + L": " + SystemErrorText(e.Code()) : e.Text());
  }
  m_host.Progress(L"");
  // Copied before m_running is cleared: from that moment Launch may accept a new action, which
  // sets m_cancel back to false.
  const bool cancelled = m_cancel;
  m_running = false;
  m_host.Ended(action, ok, cancelled);
}

}  // namespace vexo::tooldlg
