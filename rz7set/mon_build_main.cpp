// rz7set-mkmon: the setup program's monitor build without its window, for the
// build of the shipped boards' monitors. It runs the build the Build Monitor
// command runs (mon_build: the family's monitor assembler from the install
// folder with its status block, or else the build batch) for the Z80 family,
// and prints the build's memo.
//
// Usage: rz7set-mkmon INSTALL_FOLDER PROJECT_FOLDER
// Exit status 0 when the monitor image was made, 1 when the build failed, 2
// when the command line is wrong.
#include <cstdio>
#include <string>

#include "platform/host/host_text.h"
#include "rz7set/mon_build.h"
#include "rz7set/set_state.h"

namespace {
constexpr u32 kMsgBuilt = 5006;   // "%s" made
constexpr u32 kMsgFailed = 5012;  // "%s" not made
constexpr u32 kMonitorImageId = 13;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rz7set-mkmon INSTALL_FOLDER PROJECT_FOLDER\n");
    return 2;
  }
  Setup.cpu_family = kFamilyZ80;
  Setup.english_ui = true;
  MainSt.BinDir = argv[1];
  MainSt.PrjDir = argv[2];
  mon_choose_mode();
  std::string memo;
  const bool built = mon_build(memo);
  memo += "\r\n";
  memo += set_format(set_res_string(built ? kMsgBuilt : kMsgFailed), set_res_string(kMonitorImageId));
  std::string text = host_cp932_to_utf8(memo);
  for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r')) text.erase(at, 1);
  std::fprintf(built ? stdout : stderr, "%s\n", text.c_str());
  return built ? 0 : 1;
}
