/*
 * Describes bench_rows to the statement builder: the constructor sets up one column object per
 * table column, and Column hands them out by index, null outside 0 to 4.
 */
#pragma once
// The five-column table the report benchmarks read.
#include "reports/data/SDBOper.h"

class BenchRows : public SDBOper {
 public:
  explicit BenchRows(SDBConnect* conn) : SDBOper(L"bench_rows", conn) {
    m_col[0].InitLong(L"", L"id");
    m_col[1].Init(L"", L"big", SDBColumn::kBigInt, 1, 4);
    m_col[2].Init(L"", L"real", SDBColumn::kDouble, 1, 8);
    m_col[3].InitDate(L"", L"at");
    m_col[4].Init(L"", L"name", SDBColumn::kVarChar, 32, 4);
  }
  SDBColumn* Column(int i) override { return i >= 0 && i < 5 ? &m_col[i] : nullptr; }
  SDBColumn m_col[5];
};
