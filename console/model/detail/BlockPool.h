#pragma once
// Blocks for the many objects of one class a structure makes (its lifts), carved from slabs of a
// few dozen: one heap allocation per slab instead of one per object, and a slab goes back to the
// heap as soon as its last block does, so a structure's closing frees its lifts in one linear
// pass of cheap returns. Blocks of each size the class's family asks for have slabs of their
// own. Any thread may allocate and free (one lock); a block is aligned as operator new's.
#include <cstddef>

namespace vexo::detail {

void* PoolAllocate(std::size_t size);
// The size the block was asked with (a class's sized operator delete gives it).
void PoolFree(void* block, std::size_t size) noexcept;

}  // namespace vexo::detail
