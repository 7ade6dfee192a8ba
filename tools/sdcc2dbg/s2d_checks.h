// What sdcc2dbg tells of a program beyond converting it: the C modules that
// came without debug records, and parts of the program where the simulated
// board cannot hold them. Internal to the library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {

// Why a program's .cdb is empty and what to do: "no module has C debug
// information (main and util were compiled without --debug); compile each
// module with --debug". `folder` is NAME's folder with its '/' ("" for the
// current one); `map` is NAME.map's text, empty when there is none.
std::string no_records_text(std::string_view folder, const InputText& map);

// The warnings on `program`, read from these files, each "FILE: warning:
// what": the C modules that the map names but the .cdb has no records of,
// and code, variables or the stack over the areas where the board of the
// program's CPU keeps its monitor, the monitor's stack and its emulated ROM.
// `symbols` is the .noi or the map that gave the public names. Never throws
// for what it reads beyond them: what cannot be read is not told.
std::vector<std::string> check_program(std::string_view folder, const Program& program, const InputText& ihx,
                                       const InputText& cdb, const InputText& symbols, const InputText& map);

}  // namespace sdcc2dbg
