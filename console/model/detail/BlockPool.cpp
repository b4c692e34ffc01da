#include "console/model/detail/BlockPool.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

// gcc marks an address-sanitizer build with a macro, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VEXO_POOL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXO_POOL_UNDER_ASAN 1
#endif
#endif

namespace vexo::detail {
namespace {

// Slabs come from operator new, well below the C library's mmap threshold (128 KiB), so that a new
// slab costs no system call of its own; small enough that the last one's unused room stays a
// small part of a small park.
constexpr std::size_t kSlabBytes = 16 * 1024;
constexpr std::size_t kAlign = alignof(std::max_align_t);

struct SizeClass;

struct Slab {
  Slab* prev = nullptr;  // in its class's list of slabs with room
  Slab* next = nullptr;
  SizeClass* owner = nullptr;
  void* free = nullptr;  // returned blocks
  std::size_t live = 0;
  std::size_t carved = 0;
  std::size_t count = 0;  // blocks the slab holds
};

struct SizeClass {
  std::size_t size = 0;  // of a block, header included
  Slab* room = nullptr;  // slabs with a free or uncarved block
};

constexpr std::size_t kSlabHeader = (sizeof(Slab) + kAlign - 1) / kAlign * kAlign;

std::mutex g_lock;
// Few: one per class of the family. Never destroyed, so that the classes stay reachable (and not
// reported leaked) after static destruction, while pooled objects may still be freed.
std::vector<SizeClass*>& g_classes = *new std::vector<SizeClass*>;
// Every slab by its address: a block finds its slab here rather than in a header of its own,
// which would cost each lift sixteen bytes.
std::vector<Slab*>& g_slabs = *new std::vector<Slab*>;

Slab* SlabOf(const void* block) {
  const auto it = std::upper_bound(g_slabs.begin(), g_slabs.end(), block,
                                   [](const void* p, const Slab* s) { return std::less<const void*>()(p, s); });
  return *(it - 1);  // the block lies in the last slab that starts before it
}

void Unlink(Slab* s) {
  if (s->prev)
    s->prev->next = s->next;
  else
    s->owner->room = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
}

void LinkFirst(Slab* s) {
  s->prev = nullptr;
  s->next = s->owner->room;
  if (s->next) s->next->prev = s;
  s->owner->room = s;
}

SizeClass& ClassFor(std::size_t blockSize) {
  for (SizeClass* c : g_classes)
    if (c->size == blockSize) return *c;
  g_classes.push_back(new SizeClass{blockSize, nullptr});  // lives as long as the program
  return *g_classes.back();
}

std::size_t BlockSize(std::size_t size) { return (std::max(size, sizeof(void*)) + kAlign - 1) / kAlign * kAlign; }

// Under the address sanitizer every object keeps a heap block of its own, so that a use after
// free is still caught; a block too big for a slab is the heap's too.
bool Pooled(std::size_t blockSize) {
#if defined(VEXO_POOL_UNDER_ASAN)
  (void)blockSize;
  return false;
#else
  return (kSlabBytes - kSlabHeader) / blockSize >= 2;
#endif
}

}  // namespace

void* PoolAllocate(std::size_t size) {
  const std::size_t blockSize = BlockSize(size);
  if (!Pooled(blockSize)) return ::operator new(size);
  const std::size_t perSlab = (kSlabBytes - kSlabHeader) / blockSize;
  std::lock_guard<std::mutex> hold(g_lock);
  SizeClass& c = ClassFor(blockSize);
  Slab* s = c.room;
  if (!s) {
    void* raw = ::operator new(kSlabHeader + perSlab * blockSize);
    s = new (raw) Slab;
    s->owner = &c;
    s->count = perSlab;
    LinkFirst(s);
    g_slabs.insert(std::upper_bound(g_slabs.begin(), g_slabs.end(), s, std::less<const Slab*>()), s);
  }
  char* block;
  if (s->free) {
    block = static_cast<char*>(s->free);
    s->free = *reinterpret_cast<void**>(block);
  } else {
    block = reinterpret_cast<char*>(s) + kSlabHeader + s->carved++ * blockSize;
  }
  if (++s->live == s->count) Unlink(s);
  return block;
}

void PoolFree(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!Pooled(BlockSize(size))) return ::operator delete(p);
  std::lock_guard<std::mutex> hold(g_lock);
  Slab* s = SlabOf(p);
  if (s->live == s->count) LinkFirst(s);
  *reinterpret_cast<void**>(p) = s->free;
  s->free = p;
  if (--s->live == 0) {
    Unlink(s);
    g_slabs.erase(std::lower_bound(g_slabs.begin(), g_slabs.end(), s, std::less<const Slab*>()));
    s->~Slab();
    ::operator delete(s);
  }
}

}  // namespace vexo::detail
