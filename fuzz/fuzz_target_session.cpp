// Command lines typed into the whole engine with the simulated emulator
// booted behind it, as halv80c runs it: the commands that reach the target
// (runs, steps, breakpoints, memory, ports, the MMU) on a live board. Each
// input starts from the booted state (fuzz_board_session.h); its lines end
// with ESC typed after them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_board_session.h"

namespace {

constexpr std::size_t kMaxLines = 8;
constexpr std::size_t kMaxLine = 200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz_board::BoardSession session;
  session.start_input();
  session.type_lines(std::string_view(reinterpret_cast<const char*>(data), size), kMaxLines, kMaxLine);
  return 0;
}
