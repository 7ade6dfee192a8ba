// RD of a raw binary file on a live board (fuzz_board_session.h). The input
// is
//   bytes 0-1  the load address, little endian
//   the rest   the file PROG.BIN
// RD reads the file in 512-byte blocks from the address on, cut at FFFF, and
// stops at the first block that meets the monitor's area. Afterwards target
// memory must hold the file's bytes in every block before that one, and what
// the boot left everywhere else: nothing wraps past FFFF and nothing lands
// beside its place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_board_session.h"

namespace {

constexpr std::size_t kBlock = 512;  // RD's reads
constexpr u32 kSpace = 0x10000;

// What memory holds after RD of `file` at `start`: the boot's bytes, with
// the file's blocks laid over them up to the end of the space or the first
// block that would reach into the monitor's window.
std::vector<u8> expected_memory(const std::vector<u8>& booted, u16 start, std::span<const u8> file,
                                u32 monitor) {
  std::vector<u8> memory = booted;
  for (std::size_t at = 0; at < file.size() && start + at < kSpace; at += kBlock) {
    const u32 first = u32(start + at);
    const u32 piece = u32(std::min({kBlock, file.size() - at, std::size_t(kSpace - first)}));
    if (first < monitor + kDevMonitorBlock && monitor < first + piece) break;  // refused: the read ends
    std::copy_n(file.begin() + std::ptrdiff_t(at), piece, memory.begin() + first);
  }
  return memory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz_board::BoardSession session;
  if (size < 2) return 0;
  session.start_input();
  const u16 start = u16(data[0] | data[1] << 8);
  const std::span<const u8> file(data + 2, size - 2);
  if (!session.folder().write("PROG.BIN", file)) std::abort();
  char line[32];
  std::snprintf(line, sizeof line, "RD PROG.BIN,0%04X", start);  // a leading 0: never a name
  session.type_lines(line, 1, sizeof line);
  const u32 monitor = session.emulator().Board().Fixture().monitor_code_address;
  if (session.first_difference(expected_memory(session.booted_memory(), start, file, monitor))) std::abort();
  return 0;
}
