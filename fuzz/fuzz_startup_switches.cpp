// The debugger's start-up switches as halv80c takes them: the start options
// of the project file's "%OPT" section in the current folder, then the
// runner's own arguments, read by the engine's start-up through the console
// window side (no emulator is attached). The input is
//   up to its first NUL   the project file qqn80.qpj
//   after it              the arguments, each ended by a NUL (at most 16)
// A start-up ends, fails with its error, or loads the program the line
// names; a key journal it names is played. Afterwards every setting the
// switches fill lies in its range. Names cannot leave the scratch folder:
// "/", "\" and ":" of the line become "_", as does the second dot of "..".

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/null_stream.h"
#include "halv80/console/console_startup.h"
#include "halv80/console/console_window_side.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/engine_state.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"

namespace {

constexpr std::size_t kMaxArguments = 16;

// The process's scratch folder, also its current folder.
struct Folder {
  FuzzScratch dir;
  Folder() { dir.enter(); }
};

std::string kept_in_folder(std::string_view line) {
  std::string out;
  for (const char c : line) {
    const bool dots = c == '.' && !out.empty() && out.back() == '.';
    out += (c == '/' || c == '\\' || c == ':' || dots) ? '_' : c;
  }
  return out;
}

bool toolchain_known(u16 kind) { return kind == 16 || (kind >= 1 && kind <= 5); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  static NullStream out;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view project = input.substr(0, nul);
  std::vector<std::string> args;
  if (nul != std::string_view::npos) {
    std::string_view rest = input.substr(nul + 1);
    while (!rest.empty() && args.size() < kMaxArguments) {
      const std::size_t end = rest.find('\0');
      args.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
  }
  folder.dir.empty();
  if (!folder.dir.write(kConsoleProjectFile, std::span(reinterpret_cast<const u8*>(project.data()), project.size())))
    return 0;

  std::string options;
  std::string note;
  if (!console_read_project_options(options, note).empty()) std::abort();  // the file was just written
  // the options stand first, so that an argument comes after them
  const std::string line = console_startup_line(options, args);
  if (!line.starts_with(options.empty() ? " " : " " + options + " ")) std::abort();

  reset_engine_state();
  // the tick clock stands still: the start-up's delay calibration ends at once
  host_clock_use_fake(100000);
  {
    ConsoleWindowSide window_side(out);
    window_side.Start(kept_in_folder(line));
    if (!window_side.Closed()) {
      // the switch line is the start-up line, as much of it as fits
      if (std::strncmp(Cmd.SwitchLine, kept_in_folder(line).c_str(), kStartupArgsSize - 1) != 0) std::abort();
      if (Sw.TabWidth > 16 || !toolchain_known(Sw.ToolchainKind) || Sw.MacroStoreUnits < 192 ||
          Sw.SymbolBlockLimit < 4 || Sw.MnemonicSet > 1 ||
          strnlen(Sw.DefaultSourceExtension, kExtensionSize) == kExtensionSize)
        std::abort();
      // a key journal the line named plays now
      window_side.Run(*HostInput::FromText(""));
    }
    window_side.Finish();
  }
  reset_engine_state();
  host_clock_use_real();
  return 0;
}
