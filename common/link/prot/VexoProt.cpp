/*
 * Keeps one process-wide factory behind a mutex and creates components from a copy of it, so the
 * factory runs unlocked and may itself call SetVexoProtFactory.
 */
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

std::unique_ptr<IVEXOSend> CreateVexoProt(vexo::HRESULT& hr) {
  VexoProtFactory factory;
  {
    std::lock_guard lock(g_mutex);
    factory = g_factory;
  }
  if (!factory) {
    hr = vexo::REGDB_E_CLASSNOTREG;
    return nullptr;
  }
  // Preset, so a factory that returns a component need not touch hr.
  hr = vexo::S_OK;
  auto component = factory(hr);
  if (!component && vexo::SUCCEEDED(hr)) hr = vexo::E_FAIL;
  return component;
}
