// halv80c: the debugger without a display. Keys come from standard input, or
// from the file named as the first argument ("-": standard input); the command
// pane's output goes to standard output as UTF-8. The run ends at EXIT or at
// the end of the input. Further arguments are the debugger's start-up command
// line; a program file named there is loaded once the debugger is up.
//
// Standard input at a terminal: the console debugger a user sits at. The
// terminal is put into raw mode (restored on every way out), each key goes to
// the engine as it is pressed, so the line editor with its history, recall
// and ESC commands works, the line being edited is drawn as the engine edits
// it, and the command pane takes the terminal's rows and follows its size.
// Ctrl-C is ESC, also while a script file types.
//
// Otherwise (a script): a line of text is typed when the debugger waits for a
// command; the command pane does not page; a line longer than the 255
// characters a command line holds is refused whole with a message. Control
// characters in a line are typed as the keys they are (Ctrl-S is the
// editor's cursor left, as at the keyboard); a control character (ESC among
// them, written as the byte 1B) that stands next in the input while a command
// is busy reaches it at once, as a key pressed while it runs. At the end of
// the input a busy command gets ESC and its output is printed before the
// program ends; with lines typed ahead of it, a command that only a key ends
// gets ESC once the input has ended, and the lines run after it. A command's
// own question takes the next line whole, its first character the answer.
// A key journal named with -KEY is played back before the script's lines;
// -LOG records the keys typed, as a record that -KEY plays back. A block or
// definition that the input leaves open at its end is told (message 10).
//
// The simulated emulator stands where the interface card and its driver would
// be; its board runs beside the debugger on a thread of its own, at full speed
// unless HALV80_SIM_PACED=1 holds it to its clock. The program's folder (where
// rz7_00.hwf is looked for) is the folder of this executable; qqn80.cfg and
// MON80.QQN are looked for in the current folder, then along PATH, then in
// the program's folder.
//
// The start options that the setup program keeps in the project file
// qqn80.qpj in the current folder ("%OPT") come first on the start-up line,
// as the window program takes them; the switches given here follow them.
//
// -h or --help prints the usage. The run ends with status 2 when its script
// or standard input cannot be read (a folder), and with status 1 when the
// start-up failed, the program named on the command line did not load, the
// transcript could not be written, or what it keeps could not be kept:
// ZER80.DAT not saved, or a redirect file not completed (each reason on
// standard error). A run ended by SIGINT, SIGTERM
// or SIGHUP first prints what it had written; its status is the signal's.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "halv80/console/console_startup.h"
#include "halv80/console/console_window_side.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/emu_startup.h"
#include "halv80/engine/engine_state.h"
#include "halv80/engine/key_journal.h"
#include "halv80/engine/redir_file.h"
#include "halv80/engine/sup_host.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/engine/win_help.h"
#include "halv80/symbols/sym_state_file.h"
#include "platform/device/dev_sim_driver.h"
#include "platform/host/host_file.h"
#include "platform/host/host_input.h"
#include "platform/host/host_output.h"
#include "platform/host/host_terminal.h"
#include "platform/host/host_text.h"
#include "rz7bios/rz7bios.h"

namespace {

constexpr std::string_view kUsage =
    "usage: halv80c [SCRIPT | -] [SWITCH...] [PROGRAM]\n"
    "\n"
    "The debugger without a display. Command lines come from the file SCRIPT, or\n"
    "from standard input (\"-\", or no SCRIPT); the command pane is printed as\n"
    "UTF-8. EXIT or the end of the input ends the session.\n"
    "\n"
    "Start-up switches (in any case):\n"
    "  -X -XH -XI -XL -XL3 -XM -XM3  toolchain: which debug files L reads (-X: .sym)\n"
    "  -E ext                 extension of source files named without one\n"
    "  -SD dir | -SD \"dir\"    folder of the source files (in place of QNSRC)\n"
    "  -TAB n                 tab width of source lines (at most 16)\n"
    "  -KEY file              play a key journal before the script (a text\n"
    "                         script, or a record that -LOG made)\n"
    "  -LOG file              record the keys typed into a key journal\n"
    "  -A8 | -AZ              8080 or Z80 mnemonics\n"
    "  -B x,y | -B ,y         sizes, in decimal: the symbol area x * 64 bytes (its\n"
    "                         1 MB name blocks: x / 1000, at least 4); the macro\n"
    "                         store y KB (64 units of 16 bytes each; default 32,\n"
    "                         at least 3); a place left empty keeps its default\n"
    "  -J                     Japanese texts\n"
    "  -!                     start without the on-target monitor\n"
    "  -h | --help            this text\n"
    "PROGRAM, the first item that is no switch, is loaded once the debugger is up\n"
    "(\"L PROGRAM\"): demo.hex, or demo for demo.hex with its debug file.\n"
    "The start options of the project file qqn80.qpj in the current folder (its\n"
    "%OPT section, as rz7set writes it) come first; the switches given here follow.\n"
    "\n"
    "Environment:\n"
    "  QNSRC                folders searched for source files, separated by \";\"\n"
    "  LONGNAME             OFF: module and file names compare in 8.3 form\n"
    "  PATH                 qqn80.cfg and MON80.QQN are looked for in the current\n"
    "                       folder, then along PATH, then beside halv80c\n"
    "  HALV80_REGISTRY_DIR  the registry store (default $XDG_CONFIG_HOME/halv80/registry\n"
    "                       when XDG_CONFIG_HOME is absolute, else ~/.config/halv80/registry)\n"
    "  HALV80_BACKEND       driver (default) or direct: the road to the simulated card\n"
    "  HALV80_BOARD         z80 (default) or hd64180: the board behind the card\n"
    "  HALV80_SIM_PACED     1: the simulated target keeps to its clock\n";

// The folder of this executable in the system's form ("\opt\halv80\bin"),
// whatever characters its path holds.
std::string program_folder() {
  std::error_code ec;
  return host_system_path(std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string());
}

// Where the help page lies: beside this executable, as the build puts it.
std::string help_page_line() {
  std::error_code ec;
  const std::filesystem::path page =
      std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / kHelpPageName;
  return "\nThe command reference (every command with examples, the expressions, the\n"
         "messages, the windows and the dialogs) is the help page, to open in a browser:\n  " +
         page.string() + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage << help_page_line();
      return 0;
    }
  }
  // What the session prints, kept for a signal that ends the run: SIGINT
  // (but Ctrl-C at a terminal, which is ESC), SIGTERM and SIGHUP write it
  // out before the run ends by the signal.
  HostOutput output;
  std::ostream out(&output);
  std::unique_ptr<HostInput> input;
  int first_switch = 1;
  bool from_standard_input = true;
  if (argc > 1 && std::string_view(argv[1]) == "-") {
    input = HostInput::FromStandardInput();
    first_switch = 2;
  } else if (argc > 1 && argv[1][0] != '-') {
    input = HostInput::FromFile(argv[1]);
    from_standard_input = false;
    if (!input) {
      std::cerr << "halv80c: cannot open the script " << argv[1] << ": " << std::strerror(errno) << '\n';
      return 2;
    }
    first_switch = 2;
  } else {
    input = HostInput::FromStandardInput();
  }
  // The start-up line: the project's start options (the "%OPT" section of
  // qqn80.qpj in the current folder), then the arguments, blank-separated
  // with a blank before and after, so that a switch given here comes after
  // the project's. The switches are read in any case; file names keep the
  // case they were given in, so that a file the debugger makes (-LOG) has
  // that name.
  // The arguments come in the host's UTF-8; the debugger reads CP932, as the
  // window program passes them.
  std::string options;
  std::string damage;
  if (const std::string fault = console_read_project_options(options, damage); !fault.empty()) {
    std::cerr << "halv80c: " << fault << '\n';
    return 1;
  }
  // a damaged project file is told, and the run goes on as the note says
  if (!damage.empty()) std::cerr << "halv80c: " << damage << '\n';
  std::vector<std::string> args;
  for (int i = first_switch; i < argc; ++i) args.push_back(host_utf8_to_cp932(argv[i]));
  const std::string startup = console_startup_line(options, args);
  // temporary files that a killed run left in the current folder
  cfg_remove_stale_temporaries();

  DevProgramEmulator emulator;
  if (!emulator.Install("halv80c")) return 1;

  reset_engine_state();
  std::snprintf(Sw.ProgramFolder, sizeof Sw.ProgramFolder, "%s", program_folder().c_str());
  if (sup_init_bios_work_area() != 0) {
    std::cerr << "halv80c: the emulator's driver did not open\n";
    return 1;
  }
  Links.emulator_startup = emu_startup;
  sym_install_links();

  // at a terminal: raw keys until the run ends, however it ends
  std::unique_ptr<HostTerminal> terminal = from_standard_input ? HostTerminal::Open() : nullptr;
  ConsoleWindowSide window_side(out);
  window_side.Start(startup, input.get(), terminal != nullptr);
  if (terminal)
    window_side.RunTerminal(*input, *terminal);
  else
    window_side.Run(*input);
  // A fatal error (the start-up failed, or INIT could not start the
  // emulator again) ends the run with its message on the error stream.
  const bool failed = Sup.StartupFailure != 0;
  const std::string program = host_cp932_to_utf8(Sw.StartupProgram);
  // the frame closes: what is kept between runs is saved, and an open
  // redirect file completed; a failure of either ends the run with status 1
  int status = 0;
  const auto not_completed = [&](std::string_view what, std::string_view name, u16 failure) {
    std::cerr << "halv80c: the " << what << ' ' << host_map_path(name) << " could not be completed ("
              << (failure == kMsgDiskFull ? "disk full" : "it could not take its name") << ")\n";
    status = 1;
  };
  const std::string redirect_name = Redir.Name;
  if (const u16 failure = redir_close()) not_completed("redirect file", redirect_name, failure);
  const std::string record_name = Journal.RecordName;
  if (const u16 failure = key_journal_close_record()) not_completed("key record file", record_name, failure);
  if (Links.state_file_save && !Links.state_file_save()) {
    const int error = errno;
    std::error_code ec;
    std::cerr << "halv80c: cannot save the session's state (the line history and the saved names) in "
              << (std::filesystem::current_path(ec) / kStateFileName).string() << ": " << std::strerror(error)
              << '\n';
    status = 1;
  }
  window_side.Finish();
  // what the session could not do or say
  if (!window_side.ProgramFailure().empty()) {
    std::cerr << "halv80c: cannot load " << program << ": " << window_side.ProgramFailure() << '\n';
    status = 1;
  }
  if (const int error = input->ReadError()) {
    std::cerr << "halv80c: cannot read " << (from_standard_input ? std::string("standard input") : "the script " + std::string(argv[1]))
              << ": " << std::strerror(error) << '\n';
    status = 2;
  }
  out.flush();
  if (const int error = output.WriteError()) {
    std::cerr << "halv80c: cannot write the transcript: " << std::strerror(error) << '\n';
    status = 1;
  }
  cmd_exit_cleanup();
  // the library lets go of the work area before the engine frees it
  _NT_setbioswork(nullptr);
  reset_engine_state();
  if (failed) {
    std::cerr << "halv80c: " << window_side.LastBox() << '\n';
    return 1;
  }
  return status;
}
