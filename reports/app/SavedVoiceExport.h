#pragma once
// The saved talks' export without its window: per lift, the talks of the period that last at
// least the minimum length, each decoded into its own WAV file in the saved-voice folder and
// written as one row of the report "SavedVoice". A WAV file is made under a temporary name and
// takes its final name only whole, with its true sizes: a talk that fails or is cut by the stop
// either keeps what was decoded up to then, finished, or leaves no file at all.
//
// The talk sources sit behind ITalkSources so that the rules run against talks in memory as well
// as against the journal (MakeJournalTalkSources). Worker thread, except the heading helpers.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/time/OleDate.h"
#include "reports/app/ReportDialogLogic.h"
#include "reports/app/ReportFrame.h"

class SDBConnect;

namespace vexo {
class G723Codec;
}

namespace vexo::tavrin {

inline constexpr std::uint32_t kStrSavedVoiceTitle = 33555;  // "Переговоры диспетчеров"
inline constexpr int kSavedVoiceMaxSeconds = 180;
inline constexpr int kSavedVoiceDefaultSeconds = 3;
inline constexpr std::int32_t kStoredFrameMs = 120;  // four G.723.1 frames of 30 ms

struct TalkHeader {
  std::int32_t code = 0;
  OleDate start = OleDate::Null();
  std::int32_t frames = 0;  // stored frames of 96 bytes
  std::wstring oper;
};
using StoredFrame = std::array<std::uint8_t, 96>;

// "W%07d_" with the code, then the start as "%Y%m%d_%H%M%S.wav".
std::wstring TalkFileName(std::int32_t code, const OleDate& start);
// Whole seconds of a talk of that many stored frames.
std::int32_t TalkSeconds(std::int32_t frames);
// "%d.%m.%Y %H:%M:%S".
std::wstring SecondText(const OleDate& date);
// The export's own document fields after "&12;": "&4;" the minimum length, "&13;" the folder with
// forward slashes, ending in one.
std::vector<std::pair<int, std::wstring>> SavedVoiceFields(int minSeconds, const std::filesystem::path& folder);

class ITalkSources {
 public:
  virtual ~ITalkSources() = default;
  // The lift's talks from `from` to `to` of at least `minSeconds`, in start order. A database
  // failure throws ReportFailure.
  virtual IRowSource<TalkHeader>& Talks(std::int32_t lift, const OleDate& from, const OleDate& to,
                                        int minSeconds) = 0;
  // One talk's stored frames in their order, while the talks stay open.
  virtual IRowSource<StoredFrame>& Frames(std::int32_t talk) = 0;
};

// The journal's CSavedVoiceHdr on the first connection and CSavedVoiceFrame on the second; made
// and used on the worker.
std::unique_ptr<ITalkSources> MakeJournalTalkSources(SDBConnect* first, SDBConnect* second);

// What one talk's file came to.
struct TalkFile {
  bool written = false;  // the file holds the talk (whole, or up to the stop)
  bool stopped = false;
  std::wstring error;  // the failed step with its code; empty when none
};

// Decodes the talk's frames into its file: speech frames through the codec, every other frame as
// near-silence, 1920 bytes per stored frame. The file is finished even when the stop came; a
// failure of the frames throws, and then no file is left.
TalkFile WriteTalkFile(const std::filesystem::path& path, IRowSource<StoredFrame>& frames, G723Codec& codec,
                       const std::atomic<std::uint8_t>& abort);

class SavedVoiceStep : public ILiftStep {
 public:
  SavedVoiceStep(ITalkSources& sources, ReportOutput& output, const Period& period, int minSeconds,
                 std::filesystem::path folder);
  ~SavedVoiceStep() override;
  bool Lift(std::size_t index, CLiftB& lift, const std::atomic<std::uint8_t>& abort) override;

 private:
  ITalkSources& m_sources;
  ReportOutput& m_output;
  Period m_period;
  int m_minSeconds;
  std::filesystem::path m_folder;
  std::unique_ptr<G723Codec> m_codec;
};

// The export as a member of the report family: its own fields, its lift step over the sources
// made on the worker, the form "SavedVoice". The dialog sets the minimum length before the start.
class SavedVoiceMember final : public IReportMember {
 public:
  SavedVoiceMember(std::function<std::unique_ptr<ITalkSources>()> sources, std::filesystem::path folder)
      : m_makeSources(std::move(sources)), m_folder(std::move(folder)) {}
  void SetMinSeconds(int seconds) { m_minSeconds = seconds; }

  std::vector<std::pair<int, std::wstring>> DocumentFields() override;
  SheetHeading Sheet() override { return {}; }
  std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) override;
  int ProgressOffset() const override { return 1; }
  std::wstring Form() const override { return L"SavedVoice"; }
  std::wstring Title() const override;

 private:
  std::function<std::unique_ptr<ITalkSources>()> m_makeSources;
  std::filesystem::path m_folder;
  int m_minSeconds = kSavedVoiceDefaultSeconds;
  std::unique_ptr<ITalkSources> m_sources;  // the worker's, kept while its step runs
};

}  // namespace vexo::tavrin
