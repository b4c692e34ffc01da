#include "common/link/prot/VexoProt.h"

#include <gtest/gtest.h>

TEST(VexoProt, NotRegisteredUntilAFactoryIsInstalled) {
  HRESULT hr = S_OK;
  EXPECT_EQ(CreateVexoProt(hr), nullptr);
  EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
  SetVexoProtFactory([](HRESULT& code) -> std::unique_ptr<IVEXOSend> {
    code = E_NOINTERFACE;
    return nullptr;
  });
  EXPECT_EQ(CreateVexoProt(hr), nullptr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  SetVexoProtFactory([](HRESULT&) -> std::unique_ptr<IVEXOSend> { return nullptr; });
  CreateVexoProt(hr);
  EXPECT_EQ(hr, E_FAIL);  // no component is never a success
  SetVexoProtFactory(nullptr);
}
