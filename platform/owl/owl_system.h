// What the window side asks of the system besides windows: the single-instance
// lock, starting programs, the clipboard, the beep and the help viewer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_types.h"

enum class OwlLock { Created, Exists, Failed };

// The named lock that marks a running instance: an exclusive flock on the lock
// file for `name` in the lock folder (HALV80_LOCK_DIR, else XDG_RUNTIME_DIR,
// else /tmp). The file is opened close-on-exec, so programs started meanwhile
// do not keep it. Created: this process holds it until owl_release_lock or its
// end. Exists: another holder has it. Failed: no lock file could be opened.
OwlLock owl_create_lock(std::string_view name);
void owl_release_lock(std::string_view name);
// Whether the lock of `name` is held, by another process or by this one.
// Makes no lock file, so a start that then fails leaves none behind.
bool owl_lock_held(std::string_view name);
// The lock file of `name` (host path).
std::string owl_lock_path(std::string_view name);

// Splits a command line as the system does: blanks separate, double quotes
// group (and are dropped).
std::vector<std::string> owl_split_command_line(std::string_view line);
// Starts the program of `command_line` (CP932, the system's path form) in
// `folder` (empty: the current one) and does not wait for it. A bare program
// name is looked for first in this program's own folders (owl_program_folders:
// the programs of an installation lie side by side), then along PATH; the system's
// "NAME.EXE" names the host's program "name". An argument that begins with
// "/" or "\" and holds a "\" is a full path in the system's form (or a
// mixed one) and is passed as the host's path; a host path without a
// backslash passes as it is. The process id, or -1 when it could not be
// started.
int owl_start_process(std::string_view command_line, std::string_view folder);
// The folders where a bare program name is looked for first (host paths),
// in this order: the folder this program was started from, as its argv[0]
// names it (a link there is not followed, so a link that an installation
// holds finds the programs beside it), and the folder of its program file.
std::vector<std::string> owl_program_folders();
// Notes the argv[0] this program was started with (owl_run_main does so):
// its folder, made full against the current folder, when it names one; a
// bare name, found along PATH, names none.
void owl_note_started_as(std::string_view argv0);
// Tests: the folder taken as this program's file's; empty: the real one again.
void owl_set_program_folder(std::string_view host_folder);
// The host path of the program file `system_path` names: the file itself when
// it exists, else for "FOLDER\NAME.EXE" the program "name" in that folder.
std::string owl_host_program(std::string_view system_path);

// The clipboard's text. Set: the CP932 text as Unicode, each CR LF as one
// line end. Get: the clipboard's text as CP932 (empty when it holds none).
void owl_set_clipboard_text(std::string_view cp932);
std::string owl_clipboard_text();

// The default beep; counted for tests.
void owl_beep();
u32 owl_beep_count();

// A help call: file (CP932), command and data are recorded. The help is a
// page of HTML: with the context command (1) it opens at the section whose
// id is "ctx-" and the context number, and at its top when the page has no
// such section (host_help.h). With viewing on, the page is shown by the
// desktop's viewer, xdg-open, which is started and not waited for; its end is
// watched on the event loop.
struct OwlHelpCall {
  std::string file;
  u32 command = 0;
  u32 data = 0;
  std::string section;  // the section opened; empty: the top
};
void owl_win_help(std::string_view file, u32 command, u32 data);
const std::vector<OwlHelpCall>& owl_help_calls();
// Viewing off (tests) records the calls and starts nothing.
void owl_help_reset(bool open_viewer);

// Why a help call showed nothing: the page is not there, or the viewer could
// not be started or ended with a status other than 0 (xdg-open found no
// program for the page, or the program failed).
enum class OwlHelpFault : u8 { NoPage, NoViewer };
// Where a failed help call is told, with the place the user can open by hand
// (host_help_location: the page's absolute path and "#section"; UTF-8). It
// runs on the window thread: at once for a missing page or a viewer that
// could not be started, else when the viewer's end is seen, and then only
// when no help call came after the one that started the viewer (a burst of
// calls that no viewer shows is told once, for the latest). The default
// writes a line to standard error.
using OwlHelpFailureSink = void (*)(OwlHelpFault fault, std::string_view location);
// Installs a sink; nullptr restores the default. Returns the previous one.
OwlHelpFailureSink owl_set_help_failure_sink(OwlHelpFailureSink sink);
// Viewers started and not yet seen to end (tests wait for 0).
std::size_t owl_help_viewers_running();
