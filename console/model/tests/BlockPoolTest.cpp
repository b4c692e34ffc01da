#include "console/model/detail/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Held {
  void* block;
  std::size_t size;
  unsigned char mark;
};

// Every block keeps what was written into it while others come and go, and is aligned as
// operator new's.
bool Intact(const Held& h) {
  const auto* p = static_cast<const unsigned char*>(h.block);
  for (std::size_t i = 0; i < h.size; ++i)
    if (p[i] != h.mark) return false;
  return true;
}

TEST(BlockPool, BlocksOfSeveralSizesStayApartThroughMixedFrees) {
  // Two lift-sized classes, a small one, and one too big for a slab.
  const std::size_t sizes[] = {1888, 2192, 24, 200000};
  std::vector<Held> held;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) {
      const std::size_t size = i % 50 == 3 ? sizes[3] : sizes[i % 3];
      const auto mark = static_cast<unsigned char>(held.size() * 7 + 1);
      void* p = vexo::detail::PoolAllocate(size);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
      std::memset(p, mark, size);
      held.push_back({p, size, mark});
    }
    // Every other block, then the oldest third: slabs empty out and fill again.
    std::vector<Held> kept;
    for (std::size_t i = 0; i < held.size(); ++i) {
      ASSERT_TRUE(Intact(held[i])) << "block " << i << " of round " << round;
      if (i % 2 == 0 || i < held.size() / 3)
        vexo::detail::PoolFree(held[i].block, held[i].size);
      else
        kept.push_back(held[i]);
    }
    held = std::move(kept);
  }
  for (const Held& h : held) {
    EXPECT_TRUE(Intact(h));
    vexo::detail::PoolFree(h.block, h.size);
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define VEXO_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXO_TEST_UNDER_ASAN 1
#endif
#endif

#if defined(VEXO_TEST_UNDER_ASAN)
// Under the address sanitizer a lift-sized block is the heap's own, so a use after its free is
// caught instead of landing in a pooled slab.
TEST(BlockPoolDeathTest, UnderTheAddressSanitizerAUseAfterFreeIsCaught) {
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile unsigned char*>(vexo::detail::PoolAllocate(1888));
        vexo::detail::PoolFree(const_cast<unsigned char*>(p), 1888);
        (void)p[8];
      },
      "heap-use-after-free");
}
#endif
