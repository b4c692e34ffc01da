/*
 * Packs a query object's statement for relaying and unpacks a relayed row into its columns.
 * Numbers travel as 16-bit values, low byte first. The request holds the text's length and UTF-16
 * units, then every column's C type, then every column's buffer length.
 */
#include <cstring>

#include "common/link/disp/DispMsg.h"
#include "platform/text/Text.h"
#include "reports/data/DbState.h"
#include "reports/data/SDBApp.h"
#include "reports/data/SDBOper.h"

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> SDBOper::BuildRemoteRequest() {
  BuildSelect();
  LogSql();
  // The server runs the text as it stands: the parameters go as literals.
  const std::wstring sql = InlinedSql();
  const std::u16string text = vexo::ToUtf16(sql);
  std::vector<std::uint8_t> out;
  // Two bytes per unit plus two for the count: 100 units need 202. An empty result tells the
  // caller that the request is too long.
  if (2 + 2 * text.size() > kMaxRemoteBody) return {};
  PutU16(out, text.size());
  for (char16_t c : text) PutU16(out, c);
  std::vector<const SDBColumn*> columns;
  for (int i = 0; const SDBColumn* c = Column(i); ++i) columns.push_back(c);
  if (out.size() + 4 * columns.size() > kMaxRemoteBody) return {};
  for (const SDBColumn* c : columns) PutU16(out, static_cast<std::uint16_t>(c->CType()));
  for (const SDBColumn* c : columns) PutU16(out, static_cast<std::uint16_t>(c->m_bufferLength));
  return out;
}

bool SDBOper::AcceptRemoteSel(std::span<const std::uint8_t> row, const std::wstring& sentSql) {
  std::size_t at = 0;
  int index = 0;
  bool bad = false;
  while (row.size() - at >= 2) {
    const std::size_t length = row[at] | (row[at + 1] << 8);
    at += 2;
    SDBColumn* c = Column(index++);
    // Comparing with the bytes left, not with a sum, keeps a false length from passing the end of
    // the row.
    if (length > row.size() - at || !c) {
      bad = true;
      break;
    }
    c->m_flags &= ~SDBColumn::kChanged;
    // Zeroing first leaves a short text terminated; a date with no bytes keeps the no-date value
    // set next.
    std::fill(c->m_buffer.begin(), c->m_buffer.end(), 0);
    if (c->m_sqlType == SDBColumn::kTimestamp) c->SetDate(vexo::OleDate::Null());
    const std::size_t taken = std::min(length, c->m_buffer.size());
    if (taken) std::memcpy(c->m_buffer.data(), row.data() + at, taken);
    // The indicator never claims more than the buffer holds.
    c->m_indicator = static_cast<std::int64_t>(taken);
    c->m_flags &= ~SDBColumn::kChanged;
    at += length;
  }
  if (bad) {
    ReportDbError(L"SDBOper::AcceptRemoteSel - bad arguments: " + sentSql, 0, true);
    return false;
  }
  GetRow();
  if (CDispMsg::TimeShiftOn()) {
    bool any = false;
    for (int i = 0; SDBColumn* c = Column(i); ++i) {
      if (c->m_sqlType != SDBColumn::kTimestamp) continue;
      c->SetDate(FromDbTime(c->GetDate()));
      any = true;
    }
    // GetRow runs again so that it sees the shifted dates.
    if (any) GetRow();
  }
  return true;
}
