// The registration point of the data windows: one factory per child index.
// A new data window adds its line here (see win_sub.h).
#include "halv80/gui/win_sub.h"

#include "halv80/gui/win_break.h"
#include "halv80/gui/win_history.h"
#include "halv80/gui/win_inspect.h"
#include "halv80/gui/win_local.h"
#include "halv80/gui/win_memory.h"
#include "halv80/gui/win_register.h"
#include "halv80/gui/win_stack.h"
#include "halv80/gui/win_requests.h"
#include "halv80/gui/win_watch.h"

void win_register_data_windows() {
  const auto install = [](u16 index, ChildFactory factory) {
    if (!win_child_factory(index)) win_set_child_factory(index, factory);
  };
  install(kChildWatch, make_watch_window);
  install(kChildMemory, make_memory_window);
  install(kChildRegister, make_register_window);
  install(kChildStack, make_stack_window);
  install(kChildLocal, make_local_window);
  install(kChildBacktrace, make_backtrace_window);
  install(kChildBreak, make_break_window);
  install(kChildHistory, make_history_window);
  // inspect windows are made on request only, by the frame's operation
  if (!RequestHooks.openInspectWindow) RequestHooks.openInspectWindow = win_open_inspect_window;
}
