/*
 * Drives the read, the write and its check as a loop between worker threads and the GUI thread. A
 * paced thread waits on its event and posts a command code; OnCommand sends the request; the
 * answer reaches Handle, which stores it and sets the event for the next round. StartRead must be
 * followed by DialogReady before anything is asked, and Complete then builds the pages or shows an
 * error page. WriteImage starts a second loop over the words it touched, and FinishWrite ends it.
 * The images and the plain members belong to the GUI thread; what the read thread needs to see is
 * atomic.
 */
#include "nvram/NvramProcedure.h"

#include <algorithm>

#include "common/link/lu/DevValues.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/NvramRequest.h"
#include "common/link/netdoc/Dev.h"
#include "common/link/netdoc/DevTypes.h"
#include "platform/messages/MessageSink.h"
#include "platform/text/Format.h"
#include "platform/time/LinkClock.h"

namespace vexo::nvram {

namespace {

// Messages each led by its count byte must fill the record exactly.
bool RecordBufIsWhole(const CPackLU& pack) {
  std::size_t at = pack.ReadPos();
  CMesLU mes;
  while (at < pack.Length())
    if (!pack.MesAt(at, mes)) return false;
  return true;
}

}  // namespace

NvramProcedure::NvramProcedure(const Parts& parts) : m_parts(parts) {}

// Stop is requested before the events are set, so a thread that wakes finds the request and
// leaves. The joins come when the jthread members are destroyed; they are declared after the
// events, so the events outlive them.
NvramProcedure::~NvramProcedure() {
  for (std::jthread* t : {&m_read, &m_readBack, &m_burst}) t->request_stop();
  m_stop.Set();
  m_start.Set();
  m_answer.Set();
  m_backAnswer.Set();
  m_parts.clock.Wake();
}

void NvramProcedure::StartRead() {
  m_read = std::jthread([this](std::stop_token stop) { ReadNvramThreadProc(stop); });
}

void NvramProcedure::StartBurst() {
  m_burst = std::jthread([this](std::stop_token stop) { NvramBurstThreadProc(stop); });
}

// The code is widened with its sign before it becomes unsigned, so that kCmdState (-1) can be cast
// back to -1 by the handler.
void NvramProcedure::Post(int code) {
  m_parts.dialog.Post(kMsgCommand, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(code)), 0);
}

void NvramProcedure::Answered(Event& answer) {
  answer.Set();
  m_parts.clock.Wake();
}

// Sends nothing itself: after each answer or silent wait it posts what next() names. An answer
// refills the count of five; silence takes one away, and the sixth silent wait in a row finds it
// below zero and returns false. True therefore covers three endings: done, stopped, or a unit
// found to have no usable NVRAM, for which a page is already up.
template <class Done, class Next>
bool NvramProcedure::Pace(std::stop_token& stop, Event& answer, Done done, Next next) {
  int timeouts = kTimeouts;
  while (!stop.stop_requested()) {
    if (m_parts.clock.Wait(answer, kAnswerWait)) {
      if (stop.stop_requested()) return true;
      timeouts = kTimeouts;
      if (done()) return true;
    } else if (--timeouts < 0) {
      return false;
    }
    if (!m_nvram) return true;
    Post(next());
  }
  return true;
}

void NvramProcedure::ReadNvramThreadProc(std::stop_token stop) {
  // Also set by the destructor, so a dialog that never became ready does not block the join.
  m_start.Wait();
  if (!stop.stop_requested()) {
    Post(kCmdProgressPage);
    m_next = 0;
    m_stateReceived = false;
    // Set in advance so that the first wait in Pace ends at once and the first request goes out
    // without a 5000 ms delay.
    m_answer.Set();
    const bool answered = Pace(
        stop, m_answer, [this] { return m_complete || AllWordsValid(); },
        [this] { return m_stateReceived ? m_next.load() : kCmdState; });
    if (!answered) Post(kCmdNoLink);
  }
  m_readEnded = true;
  m_parts.clock.Left();
}

// Reads m_backWords without a lock: WriteImage fills it before starting this thread, refuses a new
// write while the read-back runs, and joins the old thread before filling it again.
void NvramProcedure::ReadBackThreadProc(std::stop_token stop) {
  const auto missing = [this] {
    for (const std::size_t w : m_backWords)
      if (!m_parts.values.IsValid(w)) return static_cast<int>(w);
    return -1;
  };
  m_backAnswer.Set();
  if (!Pace(
          stop, m_backAnswer, [&] { return missing() < 0; }, missing))
    Post(kCmdWriteSilent);
  m_parts.clock.Left();
}

void NvramProcedure::NvramBurstThreadProc(std::stop_token stop) {
  // The pause is a wait on the stop event, so closing the tool cuts it short and nothing is sent.
  if (!m_parts.clock.Wait(m_stop, kBurstPause) && !stop.stop_requested()) {
    m_parts.send.Send(NvramRequest::kStateSubkind, {});
    for (std::uint32_t w = 0; w < NvramRequest::kWords; ++w) {
      const auto p = NvramRequest::ReadWord(w);
      m_parts.send.Send(NvramRequest::kSubkind, p);
    }
  }
  m_parts.clock.Left();
}

void NvramProcedure::SendWord(int word) {
  const auto p = NvramRequest::ReadWord(static_cast<std::uint32_t>(word) & 0xFF);
  m_parts.send.Send(NvramRequest::kSubkind, p);
}

void NvramProcedure::OnCommand(int code) {
  switch (code) {
    case kCmdProgressPage:
      // The message was posted by the read thread, and the pages may have come up before it is
      // handled; it must not cover them.
      if (!m_pagesShown && !AllWordsValid()) m_parts.view.ShowProgressPage();
      return;
    case kCmdReboot: {
      const auto p = NvramRequest::Reboot();
      m_parts.send.Send(NvramRequest::kRebootSubkind, p);
      return;
    }
    case kCmdNoLink:
      m_parts.view.ShowNoLink();
      return;
    case kCmdWriteSilent:
      FinishWrite(false);
      return;
    case kCmdState:
      m_parts.send.Send(NvramRequest::kStateSubkind, {});
      return;
    default:
      SendWord(code);
  }
}

void NvramProcedure::OnProgress() {
  if (!AllWordsValid()) m_parts.view.Progress(m_progress);
}

void NvramProcedure::OnDeviceState(CLockedQueue<CPackLU>& queue) {
  while (auto pack = queue.Get()) {
    if (m_pagesShown && !m_readingBack) {
      // Nothing more is read: what the unit still sends would only pile up.
      queue.Clear();
      return;
    }
    pack->Decode();
    // The whole record is checked before its first message is handled, so a packet broken at its
    // end changes nothing.
    if (!RecordBufIsWhole(*pack)) continue;
    std::size_t at = pack->ReadPos();
    CMesLU mes;
    while (pack->MesAt(at, mes)) {
      // The address filter in Handle compares the subnet, which is taken from the packet.
      mes.m_channel = pack->m_channel;
      mes.m_subnet = pack->m_subnet;
      Handle(mes);
    }
  }
}

void NvramProcedure::Handle(const CMesLU& mes) {
  if (mes.Kind() != NvramRequest::kAnswerKind || NvramRequest::IsMarked(mes)) return;
  if (m_filter && (mes.m_subnet != m_filter->subnet || mes.SrcLC() != m_filter->um ||
                   mes.SrcSlot() != m_filter->slot || mes.Addr() != m_filter->addr))
    return;
  if (mes.Subkind() == NvramRequest::kStateSubkind && !m_readingBack) HandleState(mes);
  if (mes.Subkind() == NvramRequest::kSubkind) HandleNvram(mes);
}

void NvramProcedure::HandleState(const CMesLU& mes) {
  const auto s = NvramRequest::DecodeState(mes);
  if (!s || m_pagesShown) return;
  m_parts.device.ApplyMes(mes);
  m_unitText = DevTypeName(m_parts.device);
  // Without a type here m_unitType stays 0, and Complete derives it from the version byte.
  if (s->type) m_unitType = *s->type;
  m_nvram = s->nvram;
  if (!s->nvram) {
    ShowUnsupported();
    // Wakes the read thread, which finds m_nvram false and ends without reporting a lost link.
    Answered(m_answer);
    return;
  }
  if (s->extended) {
    m_unitText += L" " + ChipNameByCode(static_cast<int>(s->chip)) +
                  vexo::Format(L" (%x) v%d.%d.%d от %d.%d.%d codec ", s->code, s->major, s->minor, s->build,
                               s->day, s->month, s->year) +
                  CodecChipNameByCode(static_cast<int>(s->codec)) +
                  vexo::Format(L" v%d.%d", s->codecMajor, s->codecMinor);
  }
  // Set before the event, so the woken thread asks for word 0 and not for the state again.
  m_stateReceived = true;
  Answered(m_answer);
}

void NvramProcedure::HandleNvram(const CMesLU& mes) {
  const auto a = NvramRequest::DecodeNvram(mes);
  if (!a) return;
  NvramModel& model = m_parts.model;
  if (a->word) {
    if (a->defaults) {
      if (!a->checkBitsClear) m_parts.view.Box(L"Ноль не равен нулю!");
      for (std::size_t k = 0; k < 2; ++k) {
        model.m_imageDefault[2 * a->number + k] = (*a->defaults)[k];
        model.m_defaultKnown[2 * a->number + k] = true;
      }
    }
    // Only the awaited word moves the read on. If word 7 is lost, m_next stays 7 and the next
    // silent wait asks for it again; words that come out of turn are still stored below.
    if (static_cast<int>(a->number) == m_next) m_next = static_cast<int>(a->number) + 1;
    m_parts.values.Set(a->number, static_cast<std::uint16_t>(a->value));
  }
  if (m_readingBack) {
    // WriteImage invalidated these words, so a valid one has been reported since the write.
    const bool all = std::all_of(m_backWords.begin(), m_backWords.end(),
                                 [this](std::size_t w) { return m_parts.values.IsValid(w); });
    if (all) FinishWrite(true);
    // The acknowledgements of the bytes just written would only ask the awaited word twice.
    if (a->word) Answered(m_backAnswer);
    return;
  }
  ++m_progress;
  if (!m_nvram) {
    ShowUnsupported();
    Answered(m_answer);
    return;
  }
  if (!m_complete) m_parts.dialog.Post(kMsgProgress, 0, 0);
  // Completed before the event is set, so the read thread sees the final state when it wakes.
  if (!m_complete && AllWordsValid()) Complete();
  Answered(m_answer);
}

void NvramProcedure::ShowUnsupported() {
  m_pagesShown = true;
  m_parts.view.ShowUnsupportedPage();
}

void NvramProcedure::Complete() {
  m_complete = true;
  NvramModel& model = m_parts.model;
  // One byte without a received default makes the whole set unusable.
  model.m_bDefaultsValid =
      std::all_of(model.m_defaultKnown.begin(), model.m_defaultKnown.end(), [](bool k) { return k; });
  model.LoadReadImage(m_parts.values);
  // Byte 0 divided by ten is the first number of VersionText: 57 gives 5.
  if (m_unitType == 0) m_unitType = NvramRequest::TypeOfFamily(model.m_imageRead[0] / 10u);
  if (m_unitType == 0) {
    ShowUnsupported();
    return;
  }
  // Defaults with another version byte are dropped as a whole; GetDefaultField then gives -1 and
  // MatchesDefault is true for any value.
  if (model.m_bDefaultsValid && model.m_imageDefault[0] != model.m_imageRead[0]) {
    model.m_bDefaultsValid = false;
    m_parts.log.Put(
        vexo::Format(L"Версия в NVRam и в значениях по-умолчанию байта 0 отличаются, NVRam: %d, default: %d",
                     model.m_imageRead[0], model.m_imageDefault[0]));
  }
  m_pagesShown = true;
  // Blank timers can only be filled from the defaults, so without these the unit counts as
  // unsupported and no pages are built.
  if (TimersBlank() && !model.m_bDefaultsValid) {
    m_parts.view.ShowNvramErrorPage();
    m_nvram = false;
    return;
  }
  // Only the edited image gets the default timers. m_imageRead keeps the blank ones, so the next
  // WriteImage sees the difference and sends them.
  if (TimersBlank())
    std::copy(model.m_imageDefault.begin() + NvramModel::kTimersFirst,
              model.m_imageDefault.begin() + NvramModel::kTimersLast + 1,
              model.m_image.begin() + NvramModel::kTimersFirst);
  m_parts.view.BuildPages();
}

bool NvramProcedure::WriteImage() {
  if (m_readingBack) return false;
  // The previous thread has done its work but may still be in its last wait. Stop is requested
  // before the wake, so it leaves and the join is short.
  if (m_readBack.joinable()) {
    m_readBack.request_stop();
    Answered(m_backAnswer);
    m_readBack.join();
  }
  NvramModel& model = m_parts.model;
  // The firmware version is the unit's own: a file may bring another unit's.
  for (std::size_t i = 0; i < 2; ++i) model.m_image[i] = model.m_imageRead[i];
  m_written.clear();
  const auto write = [&](std::size_t i) {
    const auto p = NvramRequest::WriteByte(static_cast<std::uint32_t>(i), model.m_image[i]);
    m_parts.send.Send(NvramRequest::kSubkind, p);
    m_written.push_back(i);
  };
  if (model.m_image[NvramModel::kTableByte] != model.m_imageRead[NvramModel::kTableByte])
    write(NvramModel::kTableByte);
  for (std::size_t i = 2; i < model.m_image.size(); ++i)
    if (i != NvramModel::kTableByte && model.m_image[i] != model.m_imageRead[i]) write(i);
  m_parts.log.Put(L"Writing NVRam " + m_titleText + ImageDiffText(model.m_image, model.m_imageRead));
  // With nothing to send no read-back starts, and the view gets no WriteChecked call.
  if (m_written.empty()) return true;
  m_backWords.clear();
  for (const std::size_t i : m_written) {
    // Bytes 16 and 17 both lie in word 8, which is read back once.
    if (std::find(m_backWords.begin(), m_backWords.end(), i / 2) == m_backWords.end())
      m_backWords.push_back(i / 2);
  }
  // Byte 17 was written first, so its word 8 may stand ahead of lower ones.
  std::sort(m_backWords.begin(), m_backWords.end());
  // Done before the thread starts: the values from before the write would otherwise pass for the
  // unit's answer and end the read-back at once.
  for (const std::size_t w : m_backWords) m_parts.values.Invalidate(w);
  m_readingBack = true;
  m_readBack = std::jthread([this](std::stop_token stop) { ReadBackThreadProc(stop); });
  return true;
}

void NvramProcedure::FinishWrite(bool answered) {
  // A "silent" command posted just before the last answer arrives after the write was settled, and
  // is ignored here.
  if (!m_readingBack) return;
  m_readingBack = false;
  NvramModel& model = m_parts.model;
  std::vector<std::size_t> differing;
  if (answered) {
    for (const std::size_t w : m_backWords) {
      m_parts.values.GetLow(w, model.m_imageRead[2 * w]);
      m_parts.values.GetHigh(w, model.m_imageRead[2 * w + 1]);
    }
    for (const std::size_t i : m_written)
      if (model.m_imageRead[i] != model.m_image[i]) differing.push_back(i);
  } else {
    // m_imageRead stays as it was, so these bytes still differ from m_image and another WriteImage
    // sends them again.
    differing = m_written;
  }
  std::wstring bytes;
  for (const std::size_t i : differing) bytes += vexo::Format(L" %d", i);
  if (!answered)
    m_parts.log.Put(L"NVRam write not confirmed, no answer; bytes:" + bytes);
  else if (!differing.empty())
    m_parts.log.Put(L"NVRam write differs; bytes:" + bytes);
  else
    m_parts.log.Put(L"NVRam write confirmed" + ImageToText(model.m_imageRead));
  m_parts.view.WriteChecked(differing.empty(), differing);
}

bool NvramProcedure::AllWordsValid() const { return m_parts.values.AllValid(NvramRequest::kWords); }

std::wstring NvramProcedure::VersionText(const CDevValues& values) {
  std::uint8_t lo = 0, hi = 0;
  if (!values.GetLow(0, lo) || !values.GetHigh(0, hi)) return L"?.?.?";
  // A low byte of 57 and a high byte of 3 give "5.7.3".
  return vexo::Format(L"%d.%d.%d", lo / 10, lo % 10, hi);
}

bool NvramProcedure::TimersBlank() const {
  const NvramImage& r = m_parts.model.m_imageRead;
  // Byte 56 may hold up to 15 and still count as blank; the other three must be zero.
  return r[56] <= 15 && r[57] == 0 && r[58] == 0 && r[59] == 0;
}

}  // namespace vexo::nvram
