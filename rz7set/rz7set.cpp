// rz7set: the setup and project program. -h or --help prints the usage.
#include "platform/vcl/vcl_app.h"
#include "rz7set/set_main.h"

int main(int argc, char** argv) {
  // the usage needs no display, no registry and no lock
  if (vcl_usage_asked(argc, argv, kSetupUsage)) return 0;
  return vcl_run_main(argc, argv, set_win_main);
}
