// Zeroed blocks mapped from the system with their pages populated in the same
// call (MAP_POPULATE); a block the system cannot populate whole still works,
// its pages then arrive on first touch.
#include "platform/host/host_memory.h"

#include <sys/mman.h>

void HostPagesFree::operator()(u8* block) const {
  if (block != nullptr) munmap(block, size);
}

HostPages host_pages_alloc(std::size_t size) {
  if (size == 0) return HostPages(nullptr, HostPagesFree{0});
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (block == MAP_FAILED) return HostPages(nullptr, HostPagesFree{0});
  return HostPages(static_cast<u8*>(block), HostPagesFree{size});
}
