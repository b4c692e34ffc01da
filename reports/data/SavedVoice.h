#pragma once
// The saved talks' selections: the headers of a lift's talks of a period that last at least a
// given time, each with its operator's name (CSavedVoiceHdr, first connection), and the frames of
// one talk in order (CSavedVoiceFrame, second connection, while the header cursor is open). Built
// and used on the export's worker thread; the period is given in local time.
#include <cstdint>
#include <vector>

#include "reports/data/CloudTables.h"
#include "reports/data/JournalTables.h"
#include "reports/data/QueryFrame.h"

class CSavedVoiceHdr;

struct SavedVoiceHdrParams {
  vexo::OleDate from = vexo::OleDate::Null();
  vexo::OleDate to = vexo::OleDate::Null();
  std::int32_t lift = 0;
  std::int32_t frames = 0;  // the shortest talk, in stored frames
  void Where(TableB& header, TableB& user) const;
};

namespace VEXOCloud {

class CSavedVoiceHdr : public CloudTwin<HdrVoiceB> {
 public:
  CSavedVoiceHdr(SDBConnect* connection, ::CSavedVoiceHdr& journal);
  std::wstring FromClause() override;
  void Where() override;
  void OrderBy() override;

  SavedVoiceHdrParams m_p;
  UserB m_user;
};

}  // namespace VEXOCloud

class CSavedVoiceHdr : public JournalQuery<Journal::HdrVoiceB> {
 public:
  // A stored frame holds 120 ms of speech.
  static constexpr std::int32_t kFrameMs = 120;

  explicit CSavedVoiceHdr(SDBConnect* connection);
  using JournalQuery::Select;
  // The talks of at least `seconds` (rounded down to whole frames).
  bool Select(const vexo::OleDate& from, const vexo::OleDate& to, std::int32_t lift, std::int32_t seconds);
  std::wstring FromClause() override;
  void Where() override;
  void OrderBy() override;
  // The header, then the operator's name into m_user.
  void GetRow() override;

  SavedVoiceHdrParams m_p;
  VEXOCloud::CSavedVoiceHdr m_cloud;
  Journal::UserB m_user;
};

struct SavedVoiceFrameParams {
  std::int32_t talk = 0;
  static std::vector<const wchar_t*> Columns() { return {L"Frame"}; }
  void ToDb() {}
  void Where(TableB& t, bool cloud) const;
  void OrderBy(TableB& t) const;
};

namespace VEXOCloud {
using CSavedVoiceFrame = Selection<SavedVoiceFrameParams, FrameVoiceB>;
}

class CSavedVoiceFrame
    : public Selection<SavedVoiceFrameParams, Journal::FrameVoiceB, VEXOCloud::FrameVoiceB> {
 public:
  using Selection::Select;
  using Selection::Selection;
  // The talk's frames, in their order: Fetch until false.
  bool Select(std::int32_t talk);
};
