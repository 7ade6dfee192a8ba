// Zeroed blocks mapped from the system: whole blocks with their pages
// populated in the same call (MAP_POPULATE), and reserved areas whose pages
// come on demand, in huge pages where the system has them.
#include "platform/host/host_memory.h"

#include <sys/mman.h>

#include <cstdint>

// Older headers lack the populate advice; the kernel value is fixed.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void HostPagesFree::operator()(u8* block) const {
  if (block != nullptr) munmap(block, size);
}

HostPages host_pages_alloc(std::size_t size) {
  if (size == 0) return HostPages(nullptr, HostPagesFree{0});
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (block == MAP_FAILED) return HostPages(nullptr, HostPagesFree{0});
  return HostPages(static_cast<u8*>(block), HostPagesFree{size});
}

HostPages host_pages_reserve(std::size_t size) {
  if (size == 0 || size > SIZE_MAX / 2) return HostPages(nullptr, HostPagesFree{0});
  size = (size + kHostHugePageSize - 1) / kHostHugePageSize * kHostHugePageSize;
  // Mapped one huge page larger, then cut down to an aligned area: a huge page
  // needs an aligned 2 MiB range of its own.
  const std::size_t mapped = size + kHostHugePageSize;
  void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return HostPages(nullptr, HostPagesFree{0});
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (start + kHostHugePageSize - 1) / kHostHugePageSize * kHostHugePageSize;
  if (aligned > start) munmap(block, aligned - start);
  if (aligned + size < start + mapped) munmap(reinterpret_cast<void*>(aligned + size), start + mapped - (aligned + size));
  u8* area = reinterpret_cast<u8*>(aligned);
  madvise(area, size, MADV_HUGEPAGE);  // a system without huge pages gives small ones
  return HostPages(area, HostPagesFree{size});
}

void host_pages_populate(u8* at, std::size_t size) {
  if (at == nullptr || size == 0) return;
  madvise(at, size, MADV_POPULATE_WRITE);  // refused by an older system: pages then come on first touch
}
