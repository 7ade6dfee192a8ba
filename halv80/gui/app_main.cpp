// app_main and the response file. The command line arrives as argv; the
// Windows-style argument text is rebuilt from it by quoting the elements that
// hold blanks, then parsed as one text: upper-cased, the first "-D" and the
// first "@" taken off and blanked. StartupArgs keeps at most 8,191 bytes: what
// does not fit is cut at a character boundary.
#include "halv80/gui/app_main.h"

#include <cstring>
#include <string>

#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/app_mdi.h"
#include "halv80/gui/dlg_entries.h"
#include "halv80/gui/prj_layout.h"
#include "halv80/gui/win_code.h"
#include "halv80/gui/win_console.h"
#include "halv80/gui/win_sub.h"
#include "halv80/symbols/sym_state_file.h"
#include "platform/host/host_dir.h"
#include "platform/host/host_file.h"
#include "platform/host/host_text.h"
#include "platform/host/host_ui.h"
#include "platform/owl/owl_system.h"

constinit AppState App;
constinit AppHooks AppStartHooks;

const std::string_view kAppUsage =
    "usage: halv80 [-D folder] [@file] [SWITCH...] [PROGRAM]\n"
    "\n"
    "The debugger's window program (it needs a display). It starts in the current\n"
    "folder, where the project file qqn80.qpj keeps its start options and windows;\n"
    "a folder without one is refused (\"Can't Open qqn80.qpj\", status 255).\n"
    "\n"
    "  -D folder              start in this folder (in double quotes when it holds blanks)\n"
    "  @file                  read more of the command line from the file\n"
    "Start-up switches (in any case):\n"
    "  -X -XH -XI -XL -XL3 -XM -XM3  toolchain: which debug files L reads (-X: .sym)\n"
    "  -E ext                 extension of source files named without one\n"
    "  -SD dir | -SD \"dir\"    folder of the source files (in place of QNSRC)\n"
    "  -TAB n                 tab width of source lines (at most 16)\n"
    "  -KEY file              play a key journal at start-up (a text\n"
    "                         script, or a record that -LOG made)\n"
    "  -LOG file              record the keys typed into a key journal\n"
    "  -A8 | -AZ              8080 or Z80 mnemonics\n"
    "  -B x,y | -B ,y         sizes, in decimal: the symbol area x * 64 bytes (its\n"
    "                         1 MB name blocks: x / 1000, at least 4); the macro\n"
    "                         store y KB (64 units of 16 bytes each; default 32,\n"
    "                         at least 3); a place left empty keeps its default\n"
    "  -J                     Japanese texts\n"
    "  -Q                     started by rz7set (its Run gives it)\n"
    "  -!                     start without the on-target monitor\n"
    "  -h | --help            this text\n"
    "PROGRAM, the first item that is no switch, is loaded once the debugger is up.\n"
    "The start options of qqn80.qpj (its %OPT section, as rz7set writes it) come\n"
    "before the switches given here.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY              the X display, also in a Wayland session (without one\n"
    "                       halv80 ends with status 255; halv80c is the debugger\n"
    "                       without a display)\n"
    "  QNSRC                folders searched for source files, separated by \";\"\n"
    "  LONGNAME             OFF: module and file names compare in 8.3 form\n"
    "  PATH                 qqn80.cfg and MON80.QQN are looked for in the current\n"
    "                       folder, then along PATH, then beside halv80; rz7set\n"
    "                       beside halv80, then along PATH\n"
    "  HALV80_REGISTRY_DIR  the registry store (default $XDG_CONFIG_HOME/halv80/registry\n"
    "                       when XDG_CONFIG_HOME is absolute, else ~/.config/halv80/registry)\n"
    "  HALV80_BACKEND       driver (default) or direct: the road to the simulated card\n"
    "  HALV80_BOARD         z80 (default) or hd64180: the board behind the card\n"
    "  HALV80_SIM_PACED     1: the simulated target keeps to its clock\n";

void app_reset_state() {
  App = AppState{};
  app_heartbeat_reset();
  win_cells_reset_state();
}

namespace {

constexpr u32 kResponseSizeMask = 0xFFFF;  // only the low 16 bits of the length count
constexpr char kCtrlZ = 0x1A;

// Appends to StartupArgs what fits, never half a double-byte character.
void startup_append(std::string_view text) {
  char* args = Cmd.StartupArgs;
  const std::size_t used = std::strlen(args);
  const std::size_t n = host_cp932_fit(text, kStartupArgsSize - 1 - used);
  std::memcpy(args + used, text.data(), n);
  args[used + n] = '\0';
}

void stop_box(std::string_view caption, std::string_view text) {
  host_message_box(caption, text, MB_ICONSTOP | MB_TASKMODAL);
}

int refuse_second_instance() {
  stop_box("QUENDAR ERROR", host_utf8_to_cp932("すでにQUENDARが起動しています"));
  return -1;
}

// The argument text after the program name, as the system would pass it.
std::string argument_text(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (i > 1) text += ' ';
    if (arg.find_first_of(" \t") != std::string_view::npos) {
      text += '"';
      text += arg;
      text += '"';
    } else {
      text += arg;
    }
  }
  return text;
}

// ProgramFolder: the program path up to its last '\', ':' or '/'. A trail
// byte equal to '\' is part of its character. A folder too long for the field
// is left out rather than cut.
void set_program_folder(std::string_view program) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < program.size();) {
    const std::size_t n = host_cp932_unit_length(program, i);
    if (n == 1 && (program[i] == '\\' || program[i] == ':' || program[i] == '/')) cut = i + 1;
    i += n;
  }
  Sw.ProgramFolder[0] = '\0';
  if (cut < kProgramFolderSize) {
    std::memcpy(Sw.ProgramFolder, program.data(), cut);
    Sw.ProgramFolder[cut] = '\0';
  }
}

// Upper-cases the ASCII letters, stepping over double-byte characters.
void upper_case(std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = host_cp932_unit_length(text, i);
    if (n == 1) text[i] = host_ascii_upper(text[i]);
    i += n;
  }
}

// Takes the value of the option whose letters end just before `start` and
// which begins at `option`: quoted up to the next double quote, else up to the
// first blank or control character (a double-byte character's bytes are all
// above 0x20). The option and its value become blanks. False when a quote is
// not closed.
bool take_value(std::string& text, std::size_t option, std::size_t start, std::string& value) {
  std::size_t end;  // first byte after what is blanked
  if (start < text.size() && text[start] == '"') {
    const std::size_t close = text.find('"', start + 1);
    if (close == std::string::npos) return false;
    value = text.substr(start + 1, close - start - 1);
    end = close + 1;
  } else {
    end = start;
    while (end < text.size() && u8(text[end]) > 0x20) ++end;
    value = text.substr(start, end - start);
  }
  text.replace(option, end - option, end - option, ' ');
  return true;
}

// The first '@' that is a character of its own (a trail byte may be 0x40).
std::size_t find_at_sign(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = host_cp932_unit_length(text, i);
    if (n == 1 && text[i] == '@') return i;
    i += n;
  }
  return std::string_view::npos;
}

}  // namespace

int app_main(int argc, char** argv) {
  TMDIApp app(kAppName);
  set_program_folder(argc > 0 && argv[0] ? argv[0] : "");

  // another instance running? (asked without making the lock file, which a
  // start that fails further on would leave behind)
  if (owl_lock_held(kInstanceName)) return refuse_second_instance();

  Cmd.StartupArgs[0] = '\0';
  std::string text = argument_text(argc, argv);
  if (!text.empty()) {
    upper_case(text);
    const std::string as_given = text;

    if (const std::size_t d = text.find("-D"); d != std::string::npos) {
      std::string folder;
      if (!take_value(text, d, d + 2, folder)) {
        stop_box("OPTION ERROR", as_given);
        return -1;
      }
      if (!folder.empty()) host_set_current_dir(folder);  // a folder that is not there is ignored
    }

    bool response = false;
    std::string response_name;
    if (const std::size_t at = find_at_sign(text); at != std::string::npos) {
      if (!take_value(text, at, at + 1, response_name)) {
        stop_box("OPTION ERROR", as_given);
        return -1;
      }
      response = true;
    }

    startup_append(" ");
    startup_append(text);
    startup_append(" ");
    if (response) app_read_response_file(response_name);
  }
  // the project file of the folder -D chose: without it the debugger has
  // neither start options nor windows
  if (!prj_project_file_readable()) return -1;
  // From here the start succeeds: the instance's lock, then the emulator
  // (no lock file at all: go on unguarded; an instance that started
  // meanwhile holds it)
  if (owl_create_lock(kInstanceName) == OwlLock::Exists) return refuse_second_instance();
  if (AppStartHooks.installEmulator && !AppStartHooks.installEmulator()) return 1;
  // temporary files that a killed run left in the (project's) current folder
  cfg_remove_stale_temporaries();
  // the memo and the console windows: the command pane and the code pane
  for (u16 i : {kChildMemo, kChildCommand, kChildCode, kChildCode1})
    if (!win_child_factory(i)) win_set_child_factory(i, make_code_window);
  // the data windows
  win_register_data_windows();
  dlg_register_services();
  // the main menu's dialogs that exist
  AppDialogs.loadDialog = [](TWindow& parent, TOpenSaveData& data) { return dlg_load_show(&parent, data); };
  AppDialogs.toolBarDialog = [](TWindow& parent) { return dlg_toolbar_show(&parent); };
  AppDialogs.colourDialog = [](TWindow& parent) { dlg_colour_show(&parent); };
  AppDialogs.fontDialog = dlg_font_show;
  AppDialogs.eventDialog = [](TWindow& parent) { return dlg_event_show(&parent); };
  const int result = app.Run();
  // a start that failed (the monitor or the emulator did not come up, the
  // user chose to end) ends the run with status 255, as the other failed
  // starts do; a save at exit that failed was reported, and ends it with 1
  if (result != 0) return result;
  return Sup.StartupFailure != 0 ? -1 : Frame.ExitStatus;
}

void app_read_response_file(std::string_view name) {
  const int file = host_file_open(name, kFileModeRead);
  if (file == kNoFile) {
    stop_box("QUENDAR ERROR", "Can't Open " + std::string(name));
    return;
  }
  const i32 length = host_file_seek(file, 0, kSeekEnd);
  host_file_seek(file, 0, kSeekSet);
  const u32 size = length > 0 ? u32(length) & kResponseSizeMask : 0;
  std::string buffer(size, '\0');
  const i32 got = size ? host_file_read(file, buffer.data(), size) : 0;
  host_file_close(file);
  buffer.resize(got > 0 ? std::size_t(got) : 0);

  if (!buffer.empty() && buffer.back() == kCtrlZ) buffer.pop_back();
  for (std::size_t i = 0; i + 1 < buffer.size(); ++i)
    if (buffer[i] == '\r' && buffer[i + 1] == '\n') buffer[i] = buffer[i + 1] = ' ';
  // the text ends at its first NUL byte, as any text does
  const std::size_t nul = buffer.find('\0');
  if (nul != std::string::npos) buffer.resize(nul);
  startup_append(buffer);
  startup_append(" ");
}
