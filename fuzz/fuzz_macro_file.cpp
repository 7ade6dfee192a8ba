// A macro file of any bytes, read with "<" into the whole engine through the
// console window side: the file's bytes are typed as keys where the engine
// waits for one (control characters and double-byte characters among them),
// so its lines define and run macros, loops, redirections and further input
// files. A file must end in messages, unwinds or results: never a crash or a
// hang; an ESC typed after it stops what still runs. No emulator is
// attached. The session works in a scratch folder of its own, and every "/",
// "\" and ":" of the file, and the second dot of "..", become "_", so that
// the files it names stay there.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/null_stream.h"
#include "halv80/console/console_window_side.h"
#include "halv80/engine/engine_state.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"

namespace {

constexpr const char* kFileName = "IN.MCR";

// The process's scratch folder, also its current folder.
struct Folder {
  FuzzScratch dir;
  Folder() { dir.enter(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  static NullStream out;
  folder.dir.empty();
  std::string file(reinterpret_cast<const char*>(data), size);
  for (std::size_t i = 0; i < file.size(); ++i) {
    const char c = file[i];
    if (c == '/' || c == '\\' || c == ':' || (c == '.' && i > 0 && file[i - 1] == '.')) file[i] = '_';
  }
  if (!folder.dir.write(kFileName, std::span(reinterpret_cast<const u8*>(file.data()), file.size()))) return 0;

  // the tick clock stands still for the start-up: its delay calibration ends at once
  host_clock_use_fake(100000);
  reset_engine_state();
  {
    ConsoleWindowSide window_side(out);
    window_side.Start(" ");
    // After the start-up the real clock runs, so that a loop that never ends
    // gives the window side its turns and is stopped by the ESC after it.
    host_clock_use_real();
    window_side.Run(*HostInput::FromText(std::string("<") + kFileName + "\n\x1b\n"));
    window_side.Finish();
  }
  reset_engine_state();
  return 0;
}
