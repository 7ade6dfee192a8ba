// The setup program's command line on any bytes, as rz7set takes it at its
// start: the language switches first, then every switch and the project
// path, then the versions, and a project the line names opened. The input is
// the arguments, each ended by a NUL (at most 16); after two NULs in a row
// the rest is the file qqn80.qpj in the current folder. No window and no Qt
// application are made.
//
// A line that is refused says why in a box. A path argument is the project
// path, its "/" taken as "\"; a project is opened only when its path names a
// file in the current folder (the scratch folder of this process).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "platform/host/host_ui.h"
#include "rz7set/opt_forms.h"
#include "rz7set/set_settings.h"
#include "rz7set/set_start.h"
#include "rz7set/set_state.h"

namespace {

constexpr std::size_t kMaxArguments = 16;

unsigned BoxesShown = 0;
int counted_box(std::string_view, std::string_view, unsigned) {
  ++BoxesShown;
  return kAnswerYes;
}

// The scratch folder of this process, its current folder and (empty) registry store.
struct Folder {
  FuzzScratch dir;
  Folder() {
    dir.enter();
    host_set_message_box_sink(counted_box);
    setenv("HALV80_REGISTRY_DIR", dir.path().c_str(), 1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find(std::string_view("\0\0", 2));
  const std::string_view project = split == std::string_view::npos ? std::string_view() : input.substr(split + 2);
  std::string_view rest = input.substr(0, split);
  std::vector<std::string> args;
  while (!rest.empty() && args.size() < kMaxArguments) {
    const std::size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (!folder.dir.write("qqn80.qpj", std::span(reinterpret_cast<const u8*>(project.data()), project.size())))
    return 0;

  set_reset_state();
  BoxesShown = 0;
  SetTexts.Args = args;
  ::Setup.english_ui = set_detect_platform();
  set_prescan_language();
  if (!set_parse_switches()) {
    if (BoxesShown == 0) std::abort();  // a refused line says why
    return 0;
  }
  // a family comes from the table
  if (::Setup.cpu_family != 0 && set_family_row(::Setup.cpu_family) == nullptr) std::abort();
  set_read_version();
  set_update_family_options();
  // a project in the current folder, named without a folder, is opened
  if (!SetTexts.CmdPrjPath.empty() && set_folder_part(SetTexts.CmdPrjGiven).empty()) set_open_command_line_project();
  return 0;
}
