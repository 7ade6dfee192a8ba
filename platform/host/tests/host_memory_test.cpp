// Zeroed blocks from the system: zeros throughout, writable, and refused
// cleanly when no memory can be had; reserved areas aligned for huge pages,
// whole to their last byte, and unchanged by populating them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

TEST(HostMemoryTest, ReservedAreasAreAlignedZeroedAndWholeWhetherPopulatedOrTouched) {
  for (std::size_t size : {std::size_t(1), 3 * kHostHugePageSize + 4096}) {
    SCOPED_TRACE(size);
    HostPages area = host_pages_reserve(size);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(area.get()) % kHostHugePageSize, 0u);
    area[0] = 0x5A;
    host_pages_populate(area.get(), size);  // a page already touched keeps its byte
    EXPECT_EQ(area[0], 0x5A);
    EXPECT_TRUE(std::all_of(area.get() + 1, area.get() + size, [](u8 b) { return b == 0; }));
    area[size - 1] = 0xA5;  // the last byte asked for is the area's own
    EXPECT_EQ(area[size - 1], 0xA5);
  }
  EXPECT_EQ(host_pages_reserve(0), nullptr);
  EXPECT_EQ(host_pages_reserve(~std::size_t(0) / 2), nullptr);
}

}  // namespace
