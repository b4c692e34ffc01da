#pragma once
// One column of every kind the layer binds, over the test table "kinds" (alias k); the tests add
// their conditions and order.
#include <string>

#include "reports/data/SDBOper.h"

namespace reports_test {

class KindsColumns : public SDBOper {
 public:
  KindsColumns(SDBConnect* conn, int textSize) : SDBOper(L"kinds", conn) {
    m_col[0].Init(L"k", L"c_text", SDBColumn::kVarChar, textSize, 4);
    m_col[1].InitLong(L"k", L"c_int");
    m_col[2].Init(L"k", L"c_small", SDBColumn::kSmallInt, 1, 4);
    m_col[3].Init(L"k", L"c_double", SDBColumn::kDouble, 1, 8);
    m_col[4].Init(L"k", L"c_big", SDBColumn::kBigInt, 1, 4);
    m_col[5].InitDate(L"k", L"c_ts");
    m_col[6].Init(L"k", L"c_bin", SDBColumn::kBinary, 10, 4);
  }
  std::wstring FromClause() override { return L"kinds k"; }
  SDBColumn* Column(int i) override { return i >= 0 && i < 7 ? &m_col[i] : nullptr; }

  SDBColumn m_col[7];
};

}  // namespace reports_test
