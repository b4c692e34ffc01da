/*
 * Takes CreateVexoProt through its three ways of returning null: no factory, a factory that gives
 * its own failure code, and one that gives none.
 */
#include "common/link/prot/VexoProt.h"

#include <gtest/gtest.h>

TEST(VexoProt, NotRegisteredUntilAFactoryIsInstalled) {
  vexo::HRESULT hr = vexo::S_OK;
  EXPECT_EQ(CreateVexoProt(hr), nullptr);
  EXPECT_EQ(hr, vexo::REGDB_E_CLASSNOTREG);
  SetVexoProtFactory([](vexo::HRESULT& code) -> std::unique_ptr<IVEXOSend> {
    code = vexo::E_NOINTERFACE;
    return nullptr;
  });
  EXPECT_EQ(CreateVexoProt(hr), nullptr);
  EXPECT_EQ(hr, vexo::E_NOINTERFACE);
  SetVexoProtFactory([](vexo::HRESULT&) -> std::unique_ptr<IVEXOSend> { return nullptr; });
  CreateVexoProt(hr);
  EXPECT_EQ(hr, vexo::E_FAIL);  // no component is never a success
  // The factory is process-wide, so it is removed again for the tests that run after this one.
  SetVexoProtFactory(nullptr);
}
