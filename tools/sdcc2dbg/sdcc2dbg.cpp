// sdcc2dbg [-a] [-d] [-s] [-l] NAME: what sdcc wrote for a linked program (NAME.ihx,
// NAME.cdb, NAME.noi or else NAME.map, and the C sources beside them, whose
// braces place the blocks that declare a name again) in the formats the
// debugger's loaders read, written beside NAME:
//   -a  NAME.abs, the IEEE-695 absolute file with the code bytes (start-up
//       switch -XM, toolchain kind 4); the default when no option is given
//   -d  NAME.d01, the tagged binary debug file with the code bytes (-XI, kind 3)
//   -s  NAME.hex, NAME.sym, NAME.MAP and one SOURCE.lin per C module, main.c.lin
//       for main.c (kind 16)
//   -l  NAME.hex, NAME.lsi and NAME.lin, the listing and its line file (-XL3,
//       kind 5); the one route that takes a banked program (code or data
//       linked above FFFFh), whose banks it lists as memory areas
// A banked program asked for in another route is refused (status 1): those
// formats hold 16-bit addresses and would load its banks at wrong places.
// Exit status 0 done, perhaps with warnings on what the debugger cannot use
// ("sdcc2dbg: FILE: warning: ...": modules compiled without --debug, code,
// variables or the stack over the board's monitor, its stack or its ROM); 1
// an input is missing, empty or malformed ("sdcc2dbg: FILE:LINE: what is
// wrong") or an output could not be written; 2 the command line is wrong. Everything is converted before the first file is written, so
// a failure leaves no output behind; each file takes its name only when it is
// complete.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace {

constexpr const char* kUsage =
    "usage: sdcc2dbg [-a] [-d] [-s] [-l] NAME\n"
    "  reads NAME.ihx, NAME.cdb and NAME.noi (or NAME.map) that sdcc -mz80 --debug wrote,\n"
    "  and the C sources beside them for the blocks of names declared again\n"
    "  -a  write NAME.abs  (IEEE-695 with the code bytes; halv80 -XM); the default\n"
    "  -d  write NAME.d01  (tagged debug file with the code bytes; halv80 -XI)\n"
    "  -s  write NAME.hex, NAME.sym, NAME.MAP and main.c.lin for each module main.c (halv80 -X)\n"
    "  -l  write NAME.hex, NAME.lsi and NAME.lin (halv80 -XL3), also for a banked program\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  sdcc2dbg::Routes routes;
  std::string name;
  bool have_name = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.size() >= 2 && arg[0] == '-') {
      for (char c : arg.substr(1)) {
        if (c == 'a') routes.abs = true;
        else if (c == 'd') routes.d01 = true;
        else if (c == 's') routes.text = true;
        else if (c == 'l') routes.lsi = true;
        else return usage();
      }
      continue;
    }
    if (have_name || arg.empty()) return usage();
    name = arg;
    have_name = true;
  }
  if (!have_name) return usage();
  if (!routes.abs && !routes.d01 && !routes.text && !routes.lsi) routes.abs = true;

  const std::size_t slash = name.find_last_of('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return usage();
  try {
    std::vector<std::string> warnings;
    const sdcc2dbg::Program program = sdcc2dbg::load_program(name, &warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "sdcc2dbg: %s\n", w.c_str());
    const std::size_t printed = warnings.size();
    const std::vector<sdcc2dbg::OutputFile> files = sdcc2dbg::convert(program, base, routes, &warnings);
    for (std::size_t i = printed; i < warnings.size(); ++i) std::fprintf(stderr, "sdcc2dbg: %s\n", warnings[i].c_str());
    std::string failed;
    if (!sdcc2dbg::write_outputs(name, files, failed)) {
      std::fprintf(stderr, "sdcc2dbg: %s: cannot write\n", failed.c_str());
      return 1;
    }
    return 0;
  } catch (const sdcc2dbg::InputError& e) {
    std::fprintf(stderr, "sdcc2dbg: %s\n", e.what());
    return 1;
  } catch (const sdcc2dbg::FormatError& e) {
    std::fprintf(stderr, "sdcc2dbg: %s: %s\n", name.c_str(), e.what());
    return 1;
  }
}
