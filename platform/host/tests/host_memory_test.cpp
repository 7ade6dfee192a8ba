// Zeroed blocks from the system: zeros throughout, writable, and refused
// cleanly when no memory can be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "platform/host/host_memory.h"

namespace {

TEST(HostMemoryTest, BlocksAreZeroedWritableAndRefusedWhenTooLarge) {
  for (std::size_t size : {std::size_t(1), std::size_t(4096), std::size_t(1048576) + 5}) {
    SCOPED_TRACE(size);
    HostPages block = host_pages_alloc(size);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::all_of(block.get(), block.get() + size, [](u8 b) { return b == 0; }));
    block[size - 1] = 0xA5;
    EXPECT_EQ(block[size - 1], 0xA5);
  }
  EXPECT_EQ(host_pages_alloc(0), nullptr);
  EXPECT_EQ(host_pages_alloc(~std::size_t(0) / 2), nullptr);  // no system maps half the address space
}

}  // namespace
