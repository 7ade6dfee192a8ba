// The data windows under a real X server with a window manager, over the
// simulated emulator: the board fixture with every data window made at
// start, skipped when the X server tools are missing.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <filesystem>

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
