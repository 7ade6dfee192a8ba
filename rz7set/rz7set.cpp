// rz7set: the setup and project program. -h or --help prints the usage.
// SIGTERM, SIGHUP and SIGINT end it as Exit does, then by the signal; a
// display that goes away ends it with status 1 once the project and the
// settings are saved.
#include "platform/vcl/vcl_app.h"
#include "rz7set/set_main.h"
#include "rz7set/set_mainform.h"

int main(int argc, char** argv) {
  // the usage needs no display, no registry and no lock
  if (vcl_usage_asked(argc, argv, kSetupUsage)) return 0;
  vcl_set_ending_hooks(set_end_by_signal, set_save_without_display);
  return vcl_finish_run(vcl_run_main(argc, argv, set_win_main));
}
