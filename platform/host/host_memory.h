// Large blocks of zeroed memory taken straight from the system with every
// page in place from the start. A store that fills such a block soon pays for
// all its pages in one call, where touching fresh pages one at a time takes a
// fault for each (tens of microseconds apiece on a virtual machine).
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

// `size` bytes (1 or more) of zeros, page-aligned; null when the system has no
// memory for them.
HostPages host_pages_alloc(std::size_t size);
