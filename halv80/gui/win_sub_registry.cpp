// The registration point of the data windows: one factory per child index.
// A new data window adds its line here (see win_sub.h).
#include "halv80/gui/win_sub.h"

void win_register_data_windows() {
  const auto install = [](u16 index, ChildFactory factory) {
    if (!win_child_factory(index)) win_set_child_factory(index, factory);
  };
  (void)install;
  // register, stack and backtrace windows: win_register.h, win_stack.h
  // watch, local and memory windows: added here by their own files
}
