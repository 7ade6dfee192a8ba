// Large blocks of zeroed memory taken straight from the system. A fresh page
// is costly the first time it is touched (tens of microseconds apiece on a
// virtual machine), so a store that fills a block soon takes its pages in one
// call, and a reserved area takes them 2 MiB at a time where the system has
// huge pages.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/host/host_types.h"

// Gives a block back to the system; it knows the block's size.
struct HostPagesFree {
  std::size_t size = 0;
  void operator()(u8* block) const;
};
using HostPages = std::unique_ptr<u8[], HostPagesFree>;

// The alignment of a reserved area, the size of one huge page.
constexpr std::size_t kHostHugePageSize = 2 * 1024 * 1024;

// `size` bytes (1 or more) of zeros, page-aligned, every page in place from
// the start; null when the system has no memory for them.
HostPages host_pages_alloc(std::size_t size);
// `size` bytes (1 or more) of zeros, aligned to kHostHugePageSize, of which
// the system gives only the pages that are touched or populated; where it has
// huge pages, each comes whole. Null when the address space has no room.
HostPages host_pages_reserve(std::size_t size);
// Puts the pages of [at, at + size) inside a reserved area in place in one
// call (a whole huge page where the system has them). A system that cannot
// leaves them to arrive on first touch; the bytes are the same either way.
void host_pages_populate(u8* at, std::size_t size);
