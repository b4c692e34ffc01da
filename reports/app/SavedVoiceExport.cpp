/*
 * Exports a lift's stored talks, each as a record in the report's data file and a WAV file in the
 * chosen folder. The step reads a talk's header, writes its record, then has the talk's frames
 * decoded block by block into the file. Headers and frames come over separate connections, because
 * the header list stays open while frames are fetched. The abort byte is looked at between talks
 * and between frames. A database failure throws and ends the report, while a WAV failure only adds
 * an error record and the next talk follows.
 */
#include "reports/app/SavedVoiceExport.h"

#include <cerrno>
#include <cstring>

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/voice/MultiGGS.h"
#include "console/model/LiftB.h"
#include "platform/audio/WaveWriter.h"
#include "platform/codec/G723Codec.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "reports/app/TavrinRules.h"
#include "reports/data/SDBApp.h"
#include "reports/data/SavedVoice.h"

namespace vexo::tavrin {

// Code 42 started on 5 March 2024 at 07:08:09 gives "W0000042_20240305_070809.wav"; with an
// invalid date it is "W0000042_.wav".
std::wstring TalkFileName(std::int32_t code, const OleDate& start) {
  const auto p = start.ToParts();
  if (!p) return Format(L"W%07d_.wav", code);
  return Format(L"W%07d_%04d%02d%02d_%02d%02d%02d.wav", code, p->year, p->month, p->day, p->hour, p->minute,
                p->second);
}

std::int32_t TalkSeconds(std::int32_t frames) {
  // Widened to 64 bits before multiplying, so a large frame count cannot overflow; the division
  // drops a begun second.
  return static_cast<std::int32_t>(std::int64_t{frames} * kStoredFrameMs / 1000);
}

std::wstring SecondText(const OleDate& date) {
  const auto p = date.ToParts();
  return p ? Format(L"%02d.%02d.%04d %02d:%02d:%02d", p->day, p->month, p->year, p->hour, p->minute, p->second)
           : std::wstring();
}

std::vector<std::pair<int, std::wstring>> SavedVoiceFields(int minSeconds, const std::filesystem::path& folder) {
  std::wstring text = folder.generic_wstring();
  // generic_wstring turns backslashes only where they are the platform's separator; the loop
  // covers the other case.
  for (wchar_t& c : text)
    if (c == L'\\') c = L'/';
  // A slash is added only when the last character is not one: "D:/voice" and "D:/voice/" both give
  // "D:/voice/".
  if (text.empty() || text.back() != L'/') text += L'/';
  return {{4, Format(L"%d", minSeconds)}, {13, text}};
}

namespace {

// The writer's steps as the error row names them.
std::wstring OpenStep(int step) {
  switch (step) {
    case WaveStreamWriter::kCreate:
      return L"WAV create";
    case WaveStreamWriter::kRiff:
      return L"WAV RIFF WAVE";
    case WaveStreamWriter::kFmtChunk:
    case WaveStreamWriter::kFmtBytes:
      return L"WAV fmt";
    default:
      return L"WAV data";
  }
}

std::wstring CloseStep(int step) {
  switch (step) {
    case WaveStreamWriter::kFlush:
      return L"WAV write";
    case WaveStreamWriter::kDataSize:
      return L"WAV data size";
    case WaveStreamWriter::kRiffSize:
      return L"WAV RIFF size";
    case WaveStreamWriter::kSync:
      return L"WAV sync";
    default:
      return L"WAV rename";
  }
}

// One object is both row sources: Talks and Frames return it as the interface wanted, and the row
// type picks the Next overload. It therefore holds one open talk list and one open frame list at a
// time, and a new Frames call replaces the previous talk's frames.
class JournalTalkSources final : public ITalkSources, private IRowSource<TalkHeader>, private IRowSource<StoredFrame> {
 public:
  JournalTalkSources(SDBConnect* first, SDBConnect* second) : m_hdr(first), m_frames(second) {}

  IRowSource<TalkHeader>& Talks(std::int32_t lift, const OleDate& from, const OleDate& to, int minSeconds) override {
    m_hdrErrors = DbErrorsOfThisThread().count;
    if (!m_hdr.Select(from, to, lift, minSeconds)) {
      // A new database error gives its own text; a refusal without one is reported under the
      // selection's name, so it cannot pass for a lift without talks.
      ThrowOnNew(m_hdrErrors);
      throw ReportFailure(L"CSavedVoiceHdr");
    }
    return *this;
  }
  IRowSource<StoredFrame>& Frames(std::int32_t talk) override {
    m_frameErrors = DbErrorsOfThisThread().count;
    m_framesOpen = m_frames.Select(talk);
    // When the selection fails without a new error, the talk simply has no frames: Next returns
    // false at once.
    if (!m_framesOpen) ThrowOnNew(m_frameErrors);
    return *this;
  }

 private:
  bool Next(TalkHeader& row) override {
    if (!m_hdr.Fetch()) {
      ThrowOnNew(m_hdrErrors);
      return false;
    }
    row.code = m_hdr.CodHdrVoice;
    row.start = m_hdr.DatBeg;
    row.frames = m_hdr.TotFrame;
    row.oper = Trimmed(m_hdr.m_user.Name);
    return true;
  }
  bool Next(StoredFrame& row) override {
    if (!m_framesOpen) return false;
    if (!m_frames.Fetch()) {
      // Closed before the check, so another call does not fetch past the end.
      m_framesOpen = false;
      ThrowOnNew(m_frameErrors);
      return false;
    }
    row = m_frames.Frame;
    return true;
  }
  static std::wstring Trimmed(std::wstring s) {
    // For a text of spaces only the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    s.erase(s.find_last_not_of(L' ') + 1);
    return s;
  }
  static void ThrowOnNew(std::uint64_t before) {
    if (DbErrorsOfThisThread().count != before) throw ReportFailure(DbErrorsOfThisThread().last);
  }

  CSavedVoiceHdr m_hdr;
  CSavedVoiceFrame m_frames;
  std::uint64_t m_hdrErrors = 0, m_frameErrors = 0;
  bool m_framesOpen = false;
};

}  // namespace

std::unique_ptr<ITalkSources> MakeJournalTalkSources(SDBConnect* first, SDBConnect* second) {
  return std::make_unique<JournalTalkSources>(first, second);
}

TalkFile WriteTalkFile(const std::filesystem::path& path, IRowSource<StoredFrame>& frames, G723Codec& codec,
                       const std::atomic<std::uint8_t>& abort) {
  TalkFile result;
  // The decoder carries state from frame to frame and is shared by all talks of the step, so it is
  // reset before each one.
  codec.Init_G723_1();
  WaveStreamWriter file;
  if (const int step = file.Open(path)) {
    result.error = FormatWinError(OpenStep(step), static_cast<std::uint32_t>(errno));
    return result;
  }
  StoredFrame frame{};
  CAudioQueue::Block block;
  std::array<std::int16_t, CopyWav::kBlockSamples> pcm{};
  bool appended = true;
  // A failing frame source throws past here: the writer's end removes the temporary file.
  while (!abort.load() && frames.Next(frame)) {
    DecodeGroup(codec, frame, block);
    std::memcpy(pcm.data(), block.m_sound.data(), CopyWav::kBlockBytes);
    // Append stands first in the expression, so later blocks are still tried after one failed,
    // while the flag stays false.
    appended = file.Append(pcm) && appended;
  }
  // Noted before Close, so the caller learns of the stop even when closing fails.
  result.stopped = abort.load() != 0;
  if (const int step = file.Close()) {
    result.error = FormatWinError(CloseStep(step), static_cast<std::uint32_t>(errno));
    return result;
  }
  result.written = appended;
  return result;
}

SavedVoiceStep::SavedVoiceStep(ITalkSources& sources, ReportOutput& output, const Period& period, int minSeconds,
                               std::filesystem::path folder)
    : m_sources(sources),
      m_output(output),
      m_period(period),
      m_minSeconds(minSeconds),
      m_folder(std::move(folder)),
      m_codec(std::make_unique<G723Codec>()) {}

SavedVoiceStep::~SavedVoiceStep() = default;

bool SavedVoiceStep::Lift(std::size_t, CLiftB& lift, const std::atomic<std::uint8_t>& abort) {
  // The period's end is midnight at the start of its last day; the inclusive bound brings in that
  // day's talks.
  IRowSource<TalkHeader>& talks = m_sources.Talks(lift.IdDB, m_period.start, m_period.InclusiveEnd(), m_minSeconds);
  TalkHeader talk;
  while (!abort.load() && talks.Next(talk)) {
    const std::wstring name = TalkFileName(talk.code, talk.start);
    // Zero minutes, so the total stays untouched and only the counter grows.
    const std::int32_t row = m_output.NextRecord(0);
    m_output.WriteRecord({{1, Format(L"%ld", long{row})},
                          {2, lift.GetAddress2()},
                          {3, SecondText(talk.start)},
                          {4, Format(L"%ld", long{TalkSeconds(talk.frames)})},
                          {5, name},
                          {6, talk.oper}});
    const TalkFile file = WriteTalkFile(m_folder / ToUtf8(name), m_sources.Frames(talk.code), *m_codec, abort);
    // The error record has field 5 alone and takes no number, so the counter still equals the
    // number of talks.
    if (!file.error.empty()) m_output.WriteRecord({{5, file.error}});
    if (file.stopped) return false;
  }
  // The loop also ends when the abort byte is set between talks, so the byte decides whether the
  // lift was finished.
  return !abort.load();
}

std::vector<std::pair<int, std::wstring>> SavedVoiceMember::DocumentFields() {
  return SavedVoiceFields(m_minSeconds, m_folder);
}

std::unique_ptr<ILiftStep> SavedVoiceMember::MakeStep(ReportOutput& output, const Period& period) {
  // The step keeps only a reference to the sources, so the member owns them and must outlive the
  // step. Making another step replaces them, which is why the earlier step must no longer be in
  // use by then.
  m_sources = m_makeSources();
  return std::make_unique<SavedVoiceStep>(*m_sources, output, period, m_minSeconds, m_folder);
}

std::wstring SavedVoiceMember::Title() const { return ResText(kStrSavedVoiceTitle); }

}  // namespace vexo::tavrin
