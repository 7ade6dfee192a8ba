// Start-up of the setup program: the single-instance lock, the language, the
// forms, the switches, the project of the command line and the first-run
// mark; then the message loop until the main window closes.
#include "rz7set/set_main.h"

#include <exception>

#include "platform/host/host_path.h"
#include "platform/owl/owl_system.h"
#include "platform/vcl/vcl_app.h"
#include "rz7set/cfg_ioset.h"
#include "rz7set/set_ioset.h"
#include "rz7set/set_mainform.h"
#include "rz7set/set_newprj.h"
#include "rz7set/set_smalldlg.h"
#include "rz7set/set_settings.h"
#include "rz7set/set_start.h"
#include "rz7set/set_state.h"

const char* const kSetupUsage =
    "usage: rz7set /80 [/U | /J] [/NW] [/QNJ] [/IO] [PROJECT]\n"
    "\n"
    "The setup and project program of the debugger (it needs a display).\n"
    "\n"
    "  /80 | /Z80 | /(80)   the processor family; without an argument at all\n"
    "                       rz7set shows \"OPTION : /{CPU name} {Project file}\" and\n"
    "                       ends with status 255; a PROJECT named without it gives\n"
    "                       the family by its %CPU section\n"
    "  /U | /J              English or Japanese texts\n"
    "  /NW                  the emulator is reached over the network\n"
    "  /QNJ                 the J edition\n"
    "  /IO                  open the interface settings at once\n"
    "  PROJECT              the project file (qqn80.qpj) to open; after the family\n"
    "                       switch the start options open with it\n"
    "  -h | --help          this text\n"
    "\n"
    "Environment:\n"
    "  DISPLAY              the X display, also in a Wayland session (without one\n"
    "                       rz7set ends with status 255)\n"
    "  HALV80_REGISTRY_DIR  the registry store (default $XDG_CONFIG_HOME/halv80/registry\n"
    "                       when XDG_CONFIG_HOME is absolute, else ~/.config/halv80/registry)\n"
    "  PATH                 the debugger (wqqn80) beside rz7set, then along PATH\n";

void set_first_run() {
  bool asked = false;  // an interface dialog was shown
  if (MainSt.OptMark == "first") {
    if (Setup.j_edition) {
      set_mark_first_run_done();
      Forms.Rdme->ShowModal();
    } else if (Setup.network_host) {
      Forms.Nwset->ShowModal();
      asked = true;
    } else if (Setup.windows_nt) {
      // the card is reached through its driver: every configuration file
      // of the installation says so (this marks the first run done, unless
      // a file could not be written)
      cfg_apply_interface(kCfgWindowsNt);
      Forms.Rdme->ShowModal();
    } else {
      Forms.IOset->ShowModal();
      asked = true;
    }
  }
  // started for the card's settings (the debugger's interface button)
  if (Setup.card_settings && !asked) {
    if (Setup.network_host) {
      Forms.Nwset->ShowModal();
    } else {
      Forms.IOset->ShowModal();
    }
  }
}

namespace {

// Steps from the forms to the end of the message loop; -1 for a start-up failure.
int run_forms() {
  set_create_forms();
  TMainForm& main = *Forms.MainForm;
  if (!set_parse_switches()) return -1;
  set_read_version();
  set_update_family_options();
  main.SetCaption(SetTexts.AppTitle);
  main.SetLanguageTexts();
  main.OpnDlg.Filter = set_res_string(5025);
  main.OpnDlg.FileName = set_res_string(50);
  if (SetTexts.CmdPrjPath.empty()) {
    Opt.OptDlg.opt_text = " -X -B512,32";
  } else {
    if (!set_open_command_line_project()) return -1;
    main.set_enable_project_commands(true);
    main.ShowProject();
  }
  if (SetTexts.BinDirTaken) set_msg_box(kMsgBinDirTaken, MainSt.BinDir.c_str(), nullptr, kMsgInfo);
  set_first_run();
  return vcl_run(main);
}

}  // namespace

int set_win_main(int argc, char** argv) {
  SetTexts.Args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  SetTexts.ProgramFile = argc > 0 && argv[0] ? host_path_native(argv[0]) : "";
  Setup.english_ui = set_detect_platform();
  set_prescan_language();
  if (owl_create_lock(kSetupInstanceName) == OwlLock::Exists) {
    set_msg_box(kMsgAlreadyRunning, nullptr, nullptr, kMsgError);
    return 1;
  }
  int result = 0;
  try {
    result = run_forms();
  } catch (const std::exception& e) {
    vcl_show_exception(e.what());
  }
  set_free_forms();
  owl_release_lock(kSetupInstanceName);
  return result == -1 ? -1 : 0;
}
