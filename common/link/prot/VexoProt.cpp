#include "common/link/prot/VexoProt.h"

#include <mutex>

namespace {

std::mutex g_mutex;
VexoProtFactory g_factory;

}  // namespace

void SetVexoProtFactory(VexoProtFactory factory) {
  std::lock_guard lock(g_mutex);
  g_factory = std::move(factory);
}

std::unique_ptr<IVEXOSend> CreateVexoProt(HRESULT& hr) {
  VexoProtFactory factory;
  {
    std::lock_guard lock(g_mutex);
    factory = g_factory;
  }
  if (!factory) {
    hr = REGDB_E_CLASSNOTREG;
    return nullptr;
  }
  hr = S_OK;
  auto component = factory(hr);
  if (!component && SUCCEEDED(hr)) hr = E_FAIL;
  return component;
}
