// The window program's own sections of the project file, as halv80 reads
// them, on any bytes: the window lines of the layouts %SYS and %USR1-%USR3
// (with Tool Bar=, Status Bar=, ReSize Status= and OptWin Status=), the kept
// breakpoints of %BRK, loaded into the break table as the break window's
// Load does, and %OPT, %DIR, %PRJ and %CPU. No window and no Qt application
// are made: placing windows finds none.
//
// Then the sections are written back as the program's exit writes them, and
// read and written again, three rounds. The first two may change the file:
// %SYS opens it, values are written as they were taken, and a %DIR written
// empty, where the file had none, reads as the current folder next time.
// Where the file's section names stand as both programs write them (see
// well_formed), the third round must leave the file as the second did.
// (Otherwise a section's end, the first later section name in table order
// found anywhere after it, may lie inside a line or past other sections,
// which are then taken in and written again in front of %END, round after
// round.) Last the user layouts are saved, and loaded once more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_scratch.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/engine_state.h"
#include "halv80/engine/sup_core_request.h"
#include "halv80/gui/app_main.h"
#include "halv80/gui/prj_layout.h"
#include "halv80/gui/win_frame.h"
#include "halv80/symbols/sym_store.h"
#include "platform/host/host_project.h"
#include "platform/host/host_ui.h"

namespace {

int silent_box(std::string_view, std::string_view, unsigned) { return kBoxAnswerOk; }

// The scratch folder of this process, also its current folder, with the
// error boxes silenced.
struct Folder {
  FuzzScratch dir;
  Folder() {
    dir.enter();
    host_set_message_box_sink(silent_box);
  }
};

// The sections in the order the window program reads them at its start, the
// user layouts placed as their keys place them.
constexpr u32 kReads[] = {kSectionSys,
                          kSectionOption,
                          kSectionBreak,
                          kSectionDirectory,
                          kSectionProject,
                          kSectionCpu,
                          kReapplyLayout + kSectionUser1,
                          kReapplyLayout + kSectionUser1 + 1,
                          kReapplyLayout + kSectionUser1 + 2};
// The sections its exit writes.
constexpr u16 kWrites[] = {kSectionSys,     kSectionBreak, kSectionOption, kSectionDirectory,
                           kSectionProject, kSectionCpu,   kSectionEnd};

// Reads every section from a fresh start, the saved breakpoints loaded.
void read_all() {
  reset_engine_state();
  app_reset_state();
  frame_reset_state();
  sym_init();  // the engine's start-up makes the store that keeps %BRK
  for (const u32 n : kReads) prj_read_section(n);
  sup_run_core_request("", CoreRequest::LoadBreaks);
}

// Writes every section; false when one cannot be written (no "%END").
bool write_all() {
  for (const u16 n : kWrites)
    if (!prj_write_section(n)) return false;
  return true;
}

// Whether the text is a project file as both programs write it: each
// section name stands at most once, on a line of its own, and the names stand
// in table order. (A section's end is found as plain text, so a name inside a
// line, or out of that order, ends a section where no line does.)
bool well_formed(std::string_view text) {
  std::size_t last = 0;
  bool any = false;
  for (const std::string_view name : kSectionNames) {
    const std::size_t at = project_find(text, name);
    if (at == std::string_view::npos) continue;
    const bool own_line = (at == 0 || text[at - 1] == '\n') && text.substr(at + name.size()).starts_with("\r\n");
    if (!own_line || project_find(text, name, at + 1) != std::string_view::npos) return false;
    if (any && at <= last) return false;
    last = at;
    any = true;
  }
  return true;
}

std::string file_text() {
  std::string text;
  if (project_read(kProjectFileName, text) != ProjectReadStatus::ok) std::abort();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  if (!folder.dir.write(kProjectFileName, std::span<const u8>(data, size))) return 0;
  read_all();
  // the start options went in front of the start-up line, which stays terminated
  if (strnlen(Cmd.StartupArgs, kStartupArgsSize) == kStartupArgsSize) std::abort();
  if (!write_all()) return 0;
  read_all();
  if (!write_all()) std::abort();
  const std::string second = file_text();
  read_all();
  if (!write_all()) std::abort();
  const bool as_written = well_formed(std::string_view(reinterpret_cast<const char*>(data), size));
  if (as_written && file_text() != second) std::abort();
  for (u16 n = kSectionUser1; n < kSectionUser1 + 3; ++n)
    if (prj_write_section(n)) prj_read_section(kReapplyLayout + n);
  reset_engine_state();
  return 0;
}
