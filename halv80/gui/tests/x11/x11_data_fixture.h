// The data windows under a real X server with a window manager, over the
// simulated emulator: the board fixture with every data window made at
// start, skipped when the X server tools are missing.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/tests/x11/x11_fixture.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_sub.h"
#include "platform/owl/owl_qt.h"

class X11DataWindowTest : public X11Fixture<GuiBoardTest> {
 protected:
  void InstallChildren() override {
    GuiBoardTest::InstallChildren();
    win_register_data_windows();
  }
  // The demo with its debug file (demo.d01 and its source) in the project folder.
  void UseDebugDemo() {
    for (const char* name : {"demo.d01", "demo.c"})
      std::filesystem::copy_file(std::filesystem::path(HALV80_TEST_PROGRAM_DIR) / "load_d01" / name,
                                 folder.dir() / name, std::filesystem::copy_options::overwrite_existing);
  }
  static TCMDWindow& CommandWindow() { return *static_cast<TCMDWindow*>(Frame.Children.commandWindow); }
  // In the command window: the debug demo loaded as -XI leaves the switches
  // (the debug file of loader A, C sources), a breakpoint on add_point, and
  // a run that stops there.
  testing::AssertionResult StopInAddPoint(TMDIApp& app) {
    auto& cmd = CommandWindow();
    Sw.ToolchainKind = 3;
    std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
    Type(cmd, "L demo\r");
    Type(cmd, "BP add_point\r");
    if (Brk.UsedCount != 1) return testing::AssertionFailure() << "no breakpoint on add_point\n" << Cells(cmd);
    const u32 target = Brk.Slots[0].address;
    ui_post_run_action(RunAction::Go);
    if (!TickUntil(app, [&] {
          return Co.Key.key_code == 0 && (::Run.ExecutionState & kExecRunning) == 0 && ::Run.Regs.pc == target;
        }))
      return testing::AssertionFailure() << "no stop in add_point\n" << Cells(cmd);
    return testing::AssertionSuccess();
  }
  // The window's row `row` on the screen holds pixels other than its
  // background (white unless told).
  static bool RowDrawn(TSubWindow& w, int row, QRgb background = QColor(0xFF, 0xFF, 0xFF).rgb()) {
    const QImage picture = owl_client_widget(w)->grab().toImage();
    for (int y = row * w.CellHeight(); y < (row + 1) * w.CellHeight() && y < picture.height(); ++y)
      for (int x = 0; x < 20 * w.CellWidth() && x < picture.width(); ++x)
        if (picture.pixel(x, y) != background) return true;
    return false;
  }
};
