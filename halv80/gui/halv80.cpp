// halv80: the debugger's window program. The simulated emulator stands where
// the interface card and its driver would be; its board runs beside the
// debugger on a thread of its own, at full speed unless HALV80_SIM_PACED=1
// holds it to its clock. rz7_00.hwf is looked for in the program's folder;
// qqn80.cfg and MON80.QQN in the current folder and then along PATH; the
// project file qqn80.qpj in the current folder. -h or --help prints the usage.
// A start that fails (no display, no project file, another instance) ends
// with status 255 and has written nothing: the registry store is written only
// once the start is known to succeed. SIGTERM, SIGHUP and SIGINT end it as a
// confirmed exit does, without the question, then by the signal; a display
// that goes away ends it with status 1 once what needs no display is saved.
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/emu_startup.h"
#include "halv80/engine/engine_state.h"
#include "halv80/gui/app_main.h"
#include "halv80/gui/win_frame.h"
#include "halv80/symbols/sym_state_file.h"
#include "platform/device/dev_sim_driver.h"
#include "platform/owl/owl_app.h"
#include "rz7bios/rz7bios.h"

namespace {

// The emulator of this run; installed once the start is known to succeed,
// since its installation writes the driver's parameters into the registry.
DevProgramEmulator* Emulator = nullptr;

bool install_emulator() { return Emulator->Install("halv80"); }

}  // namespace

int main(int argc, char** argv) {
  // the usage needs no display, no project and no registry
  if (owl_usage_asked(argc, argv, kAppUsage)) return 0;
  DevProgramEmulator emulator;
  Emulator = &emulator;
  AppStartHooks.installEmulator = install_emulator;

  reset_engine_state();
  Links.emulator_startup = emu_startup;
  sym_install_links();
  owl_set_ending_hooks({frame_end_by_signal, frame_save_without_display});
  const int result = owl_run_main(argc, argv, app_main);
  // the library lets go of the work area before the engine frees it
  _NT_setbioswork(nullptr);
  reset_engine_state();
  return owl_finish_run(result);
}
